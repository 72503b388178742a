// The resources of the built programs, read back through the system's own
// resource and version functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "programs.h"
#include "string_inserts.h"

namespace {

// The texts the programs' messages are defined with, word for word.
const char kWow64Question[] =
    "The version of this file is x86 (32-bit) and the version of Windows you're running is x64 (64-bit). "
    "It is recommended to install the x64 (64-bit) version of the program.\n\nContinue anyway?";
const char kErrorReport[] = "%1!s! has encountered error %2!d! in file %3!s! at line %4!d!:\n\n%5!s!";
const char kCrashPrompt[] = "Ouch, it seems %1 has crashed!\n\nRelaunch it?";
const char kMissingRuntime[] =
    "A Java Runtime Environment (JRE) or Java Development Kit (JDK) must be available in order to run %1.";
const char kNotResumed[] = "%1 could not be started: its Java process could not be resumed, and it has been ended.";

struct StringEntry {
    UINT id;
    const char* text;
};

// A text in the program's own words: fixed are only its inserts and
// escapes (as string_inserts.h writes them) and the names it must carry,
// which the programs read or write.
struct OwnText {
    UINT id;
    std::vector<std::wstring> inserts;
    std::vector<std::string> names;
};

// setup's further texts: the next steps of the error report, the unpacking
// text, the report of a code recorded elsewhere, the room a package needs
// and the unpacking window's Cancel.
const std::vector<OwnText> kSetupOwn = {
    {3, {}, {}},
    {5, {}, {}},
    {6, {}, {}},
    {7, {L"%1!s!"}, {"TMP"}},
    {8, {L"%1!s!"}, {}},
    {9, {L"%1!s!"}, {}},
    {10, {}, {"TMP"}},
    {11, {}, {}},
    {12, {}, {}},
    {13, {}, {}},
    {14, {L"%1!s!", L"%2!d!", L"%5!s!"}, {}},
    {15, {L"%2!lu!", L"%3!lu!"}, {"MB"}},
};

#ifdef BRACKMOOR_HAS_LAUNCHER
// The launcher's heading, lines, advice, places and reasons of the
// missing-runtime box, what a Java VM that was not created said, the
// refused-options box, the Java version's reasons and the crash report.
const std::vector<OwnText> kLauncherOwn = {
    {5, {}, {}},
    {6, {L"%1!d!", L"%2!s!", L"%3!s!"}, {}},
    {7, {L"%1!d!", L"%2!s!", L"%3!s!", L"%4!s!"}, {}},
    {8,
     {L"%%", L"%%", L"%1!s!", L"%1!s!"},
     {"JAVA_HOME", "BRACKMOOR_LAUNCHER_TRACE", "%%TEMP%%\\BrackmoorVC-launcher.log"}},
    {10, {}, {}},
    {11, {L"%1!s!"}, {}},
    {12, {}, {}},
    {13, {}, {}},
    {14, {L"%1!s!"}, {}},
    {20, {}, {}},
    {21, {}, {}},
    {22, {}, {"jvm.dll", "java.exe"}},
    {23, {}, {"jvm.dll"}},
    {24, {}, {"jvm.dll"}},
    {25, {L"%1!s!"}, {"jvm.dll"}},
    {26, {L"%1!s!"}, {}},
    {27, {}, {}},
    {28, {}, {}},
    {29, {}, {}},
    {30, {}, {}},
    {31, {}, {}},
    {32, {L"%1!d!", L"%2!s!"}, {}},
    {33, {}, {}},
    {34, {}, {}},
    {48, {L"%1!s!"}, {}},
    {49, {L"%1!s!", L"%2!s!"}, {}},
    {50, {}, {"JNI_ERR"}},
    {51, {}, {"JNI_EVERSION"}},
    {52, {}, {"JNI_ENOMEM"}},
    {53, {}, {"JNI_EEXIST"}},
    {54, {}, {"JNI_EINVAL"}},
    {55, {L"%1!d!"}, {}},
    {56, {}, {}},
    {57, {}, {}},
    {58, {L"%1!s!", L"%2!s!"}, {}},
    {59, {L"%1!s!"}, {}},
    {60, {L"%1!s!", L"%2!s!", L"%3!u!"}, {}},
    {61, {L"%1!s!", L"%2!s!"}, {}},
    {62, {L"%1!s!", L"%2!s!", L"%3!s!"}, {}},
    {63, {L"%1!s!", L"%2!s!"}, {}},
    {64, {L"%1!s!", L"%2!s!", L"%3!d!"}, {"Java"}},
    {65, {L"%1!s!", L"%2!s!", L"%3!d!"}, {"Java"}},
    {66, {L"%1!s!"}, {}},
};
#endif

struct Program {
    const char* name;  // of the test case
    const wchar_t* file;
    const char* product;
    const char* description;
    std::vector<StringEntry> strings;  // the texts fixed word for word
    std::vector<OwnText> own;          // the program's other texts
    WORD version[4];  // major, minor, patch, build
    const char* version_text;
};

void PrintTo(const Program& p, std::ostream* out)
{
    *out << std::string(p.file, p.file + wcslen(p.file));
}

class ProgramResources : public testing::TestWithParam<Program> {
protected:
    void SetUp() override
    {
        path_ = test_directory() + L"\\" + GetParam().file;
        module_ = LoadLibraryExW(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << "cannot open the program, error " << GetLastError();
    }
    void TearDown() override
    {
        if (module_)
            FreeLibrary(module_);
    }

    std::string resource(LPCWSTR type, LPCWSTR name)
    {
        HRSRC info = FindResourceW(module_, name, type);
        if (info == nullptr)
            return {};
        HGLOBAL data = LoadResource(module_, info);
        const char* bytes = static_cast<const char*>(LockResource(data));
        return std::string(bytes, SizeofResource(module_, info));
    }

    std::wstring path_;
    HMODULE module_ = nullptr;
};

TEST_P(ProgramResources, StringTableHoldsExactlyTheTexts)
{
    for (const StringEntry& entry : GetParam().strings) {
        char buffer[1024] = {};
        int length = LoadStringA(module_, entry.id, buffer, 1024);
        EXPECT_EQ(std::string(buffer, length > 0 ? length : 0), entry.text) << "entry " << entry.id;
    }
    // The other texts are there with their inserts and names, and nothing
    // else in the first five blocks of the table.
    for (const OwnText& entry : GetParam().own) {
        wchar_t buffer[1024] = {};
        int length = LoadStringW(module_, entry.id, buffer, 1024);
        ASSERT_GT(length, 0) << "missing entry " << entry.id;
        std::wstring text(buffer, length);
        std::vector<std::wstring> inserts, expected = entry.inserts;
        std::sort(expected.begin(), expected.end());
        ASSERT_TRUE(inserts_of(text, &inserts)) << "entry " << entry.id << ": a malformed insert";
        EXPECT_EQ(inserts, expected) << "entry " << entry.id << ": " << utf8_of(text);
        for (const std::string& name : entry.names) {
            EXPECT_NE(utf8_of(text).find(name), std::string::npos) << "entry " << entry.id << " lacks " << name;
        }
    }
    for (UINT id = 0; id < 80; ++id) {
        bool known = false;
        for (const StringEntry& entry : GetParam().strings)
            known = known || entry.id == id;
        for (const OwnText& entry : GetParam().own)
            known = known || entry.id == id;
        char buffer[16];
        if (!known) {
            EXPECT_EQ(LoadStringA(module_, id, buffer, 16), 0) << "unexpected entry " << id;
        }
    }
}

TEST_P(ProgramResources, VersionBlockNamesProductAndVersion)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path_.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path_.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const WORD* version = GetParam().version;
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(version[1], version[0]));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(version[3], version[2]));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(version[1], version[0]));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(version[3], version[2]));

    struct Translation {
        WORD language, code_page;
    }* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    EXPECT_EQ(translation->language, 0x0409);  // US English
    auto value = [&](const char* name) {
        std::string query = std::string("\\StringFileInfo\\040904B0\\") + name;
        char* text = nullptr;
        UINT n = 0;
        if (!VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &n) || text == nullptr)
            return std::string("<missing>");
        return std::string(text);
    };
    EXPECT_EQ(value("ProductName"), GetParam().product);
    EXPECT_EQ(value("FileDescription"), GetParam().description);
    EXPECT_EQ(value("FileVersion"), GetParam().version_text);
    EXPECT_EQ(value("ProductVersion"), GetParam().version_text);
}

// The value of attribute `name` in the first element `tag` after `from`.
std::string attribute(const std::string& xml, const char* tag, const char* name, size_t from = 0)
{
    size_t start = xml.find(std::string("<") + tag, from);
    if (start == std::string::npos)
        return "<no element>";
    size_t end = xml.find('>', start);
    std::string element = xml.substr(start, end - start);
    size_t at = element.find(std::string(" ") + name + "=\"");
    if (at == std::string::npos)
        return "<no attribute>";
    at += strlen(name) + 3;
    return element.substr(at, element.find('"', at) - at);
}

TEST_P(ProgramResources, ManifestAsksForCommonControls6AsInvokerAndUtf8)
{
    std::string manifest = resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));  // RT_MANIFEST, id 1
    ASSERT_FALSE(manifest.empty());
    size_t dependency = manifest.find("<dependentAssembly");
    ASSERT_NE(dependency, std::string::npos);
    EXPECT_EQ(attribute(manifest, "assemblyIdentity", "name", dependency), "Microsoft.Windows.Common-Controls");
    EXPECT_EQ(attribute(manifest, "assemblyIdentity", "version", dependency), "6.0.0.0");
    EXPECT_EQ(attribute(manifest, "requestedExecutionLevel", "level"), "asInvoker");
    EXPECT_EQ(attribute(manifest, "requestedExecutionLevel", "uiAccess"), "false");
    // The ANSI functions in UTF-8 (Windows 10 1903 and later, Wine).
    static const char kCodePage[] =
        "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>";
    size_t code_page = manifest.find(kCodePage);
    ASSERT_NE(code_page, std::string::npos) << manifest;
    size_t settings = manifest.rfind("<windowsSettings>", code_page);
    size_t application = manifest.rfind("<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">", code_page);
    EXPECT_TRUE(settings != std::string::npos && application != std::string::npos && application < settings)
        << manifest;
    EXPECT_LT(code_page, manifest.find("</windowsSettings>"));
}

// The text of the first element `tag` whose xmlns is `ns`, or a marker.
std::string element_text(const std::string& xml, const std::string& tag, const std::string& ns)
{
    std::string open = "<" + tag + " xmlns=\"" + ns + "\">";
    size_t start = xml.find(open);
    if (start == std::string::npos)
        return "<no " + tag + " of " + ns + ">";
    start += open.size();
    size_t end = xml.find("</" + tag + ">", start);
    if (end == std::string::npos)
        return "<unclosed " + tag + ">";
    return xml.substr(start, end - start);
}

// What a current java.exe declares beside Common-Controls 6 and asInvoker:
// per-monitor DPI awareness in both namespaces inside the asm.v3
// application's windowsSettings, and the systems from Windows 7 to 10/11 as
// supported ones, so that the system gives the process their behaviour.
void expect_dpi_awareness_and_supported_systems(const std::string& manifest)
{
    size_t application = manifest.find("<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">");
    ASSERT_NE(application, std::string::npos) << manifest;
    size_t settings = manifest.find("<windowsSettings>", application);
    size_t settings_end = manifest.find("</windowsSettings>", settings);
    ASSERT_TRUE(settings != std::string::npos && settings_end != std::string::npos) << manifest;
    std::string windows_settings = manifest.substr(settings, settings_end - settings);
    EXPECT_EQ(element_text(windows_settings, "dpiAware", "http://schemas.microsoft.com/SMI/2005/WindowsSettings"),
              "true/PM");
    EXPECT_EQ(
        element_text(windows_settings, "dpiAwareness", "http://schemas.microsoft.com/SMI/2016/WindowsSettings"),
        "PerMonitorV2, PerMonitor, system");

    std::string compatibility = "<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">";
    size_t start = manifest.find(compatibility);
    ASSERT_NE(start, std::string::npos) << manifest;
    size_t end = manifest.find("</compatibility>", start);
    ASSERT_NE(end, std::string::npos);
    std::string section = manifest.substr(start, end - start);
    size_t inner = section.find("<application>");
    ASSERT_NE(inner, std::string::npos) << section;
    std::vector<std::string> ids;
    for (size_t at = section.find("<supportedOS", inner); at != std::string::npos;
         at = section.find("<supportedOS", at + 1))
        ids.push_back(attribute(section, "supportedOS", "Id", at));
    const std::vector<std::string> expected = {
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
    };
    EXPECT_EQ(ids, expected) << section;
}

TEST_P(ProgramResources, ManifestDeclaresPerMonitorDpiAwarenessAndSupportedSystems)
{
    std::string manifest = resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));  // RT_MANIFEST, id 1
    ASSERT_FALSE(manifest.empty());
    expect_dpi_awareness_and_supported_systems(manifest);
}

#ifdef BRACKMOOR_HAS_LAUNCHER
// The build without the UTF-8 code page leaves out that entry and only it.
TEST(LegacyCodePageManifest, KeepsEverythingButTheCodePage)
{
    std::wstring path = test_directory() + L"\\BrackmoorVC-legacy-cp.exe";
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << "cannot open the program, error " << GetLastError();
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    std::string manifest;
    if (info != nullptr)
        manifest.assign(static_cast<const char*>(LockResource(LoadResource(module, info))), SizeofResource(module, info));
    FreeLibrary(module);
    ASSERT_FALSE(manifest.empty());
    EXPECT_EQ(manifest.find("activeCodePage"), std::string::npos) << manifest;
    EXPECT_EQ(attribute(manifest, "requestedExecutionLevel", "level"), "asInvoker");
    EXPECT_EQ(attribute(manifest, "assemblyIdentity", "name"), "Microsoft.Windows.Common-Controls");
    expect_dpi_awareness_and_supported_systems(manifest);
}
#endif

#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE width, height, colors, reserved;
    WORD planes, bit_count;
    DWORD bytes;
    WORD id;
};
struct GroupIconHeader {
    WORD reserved, type, count;
};
#pragma pack(pop)

// The 16-pixel image is a 32-bit bitmap (with its mask), the larger ones
// are PNG images (Windows Vista and later read such entries); each one
// makes an icon of its size.
TEST_P(ProgramResources, IconGroupHoldsABitmapAndFourPngImages)
{
    std::string group = resource(MAKEINTRESOURCEW(14), L"QMLOGOICON");  // RT_GROUP_ICON
    ASSERT_GE(group.size(), sizeof(GroupIconHeader));
    GroupIconHeader header;
    memcpy(&header, group.data(), sizeof header);
    EXPECT_EQ(header.type, 1);
    ASSERT_EQ(header.count, 5);
    ASSERT_EQ(group.size(), sizeof header + header.count * sizeof(GroupIconEntry));
    static const char kPngSignature[] = "\x89PNG\r\n\x1a\n";
    const int sizes[] = {16, 32, 48, 64, 128};
    for (int i = 0; i < 5; ++i) {
        GroupIconEntry entry;
        memcpy(&entry, group.data() + sizeof header + i * sizeof entry, sizeof entry);
        // A width or height of 256 would be written as 0; 128 is itself.
        EXPECT_EQ(entry.width, sizes[i]);
        EXPECT_EQ(entry.height, sizes[i]);
        EXPECT_EQ(entry.bit_count, 32);
        std::string image = resource(MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(entry.id));  // RT_ICON
        ASSERT_EQ(image.size(), entry.bytes);
        if (sizes[i] > 16) {
            ASSERT_GE(image.size(), 33u);  // signature and IHDR chunk
            EXPECT_EQ(image.compare(0, 8, kPngSignature, 8), 0) << "not a PNG image: size " << sizes[i];
            EXPECT_EQ(image.compare(12, 4, "IHDR"), 0);
            auto big_endian = [&](size_t at) {
                const unsigned char* b = reinterpret_cast<const unsigned char*>(image.data()) + at;
                return (DWORD(b[0]) << 24) | (DWORD(b[1]) << 16) | (DWORD(b[2]) << 8) | DWORD(b[3]);
            };
            EXPECT_EQ(big_endian(16), DWORD(sizes[i]));  // width
            EXPECT_EQ(big_endian(20), DWORD(sizes[i]));  // height
            EXPECT_EQ(image[24], 8);                     // bits per channel
            EXPECT_EQ(image[25], 6);                     // colour with alpha
            // Compressed: at most half of what the bitmap would take.
            EXPECT_LT(image.size(), DWORD(2 * sizes[i] * sizes[i]));
        } else {
            BITMAPINFOHEADER bitmap;
            ASSERT_GE(image.size(), sizeof bitmap);
            memcpy(&bitmap, image.data(), sizeof bitmap);
            EXPECT_EQ(bitmap.biWidth, sizes[i]);
            EXPECT_EQ(bitmap.biHeight, 2 * sizes[i]);  // image and mask
            EXPECT_EQ(bitmap.biBitCount, 32);
        }
        HICON icon = CreateIconFromResourceEx(reinterpret_cast<BYTE*>(&image[0]), static_cast<DWORD>(image.size()),
                                              TRUE, 0x00030000, sizes[i], sizes[i], 0);
        EXPECT_NE(icon, nullptr) << "size " << sizes[i];
        if (icon) {
            ICONINFO info{};
            ASSERT_TRUE(GetIconInfo(icon, &info));
            BITMAP colour{};
            EXPECT_TRUE(info.hbmColor != nullptr && GetObjectW(info.hbmColor, sizeof colour, &colour) != 0);
            EXPECT_EQ(colour.bmWidth, sizes[i]);
            EXPECT_EQ(colour.bmHeight, sizes[i]);
            if (info.hbmColor)
                DeleteObject(info.hbmColor);
            if (info.hbmMask)
                DeleteObject(info.hbmMask);
            DestroyIcon(icon);
        }
    }
}

// The default version, and one given to the build (VERSION 2.4.1.7).
const Program kPrograms[] = {
    {"setup", L"setup.exe", "Brackmoor", "Brackmoor Setup", {{2, kWow64Question}, {4, kErrorReport}},
     kSetupOwn, {2, 4, 0, 1}, "2.4.0.1"},
    {"setup_own_version", L"setup-own-version.exe", "Brackmoor", "Brackmoor Setup",
     {{2, kWow64Question}, {4, kErrorReport}}, kSetupOwn, {2, 4, 1, 7}, "2.4.1.7"},
#ifdef BRACKMOOR_HAS_LAUNCHER
    {"BrackmoorVC", L"BrackmoorVC.exe", "Brackmoor VC", "Brackmoor VC", {{2, kCrashPrompt}, {3, kMissingRuntime}, {4, kNotResumed}},
     kLauncherOwn, {2, 4, 0, 1}, "2.4.0.1"},
    {"BrackmoorVC_own_version", L"BrackmoorVC-own-version.exe", "Brackmoor VC", "Brackmoor VC",
     {{2, kCrashPrompt}, {3, kMissingRuntime}, {4, kNotResumed}}, kLauncherOwn, {2, 4, 1, 7}, "2.4.1.7"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Built, ProgramResources, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

}  // namespace
