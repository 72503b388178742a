// BrackmoorVC.exe with options files (<name>.vmoptions beside it and under
// %APPDATA%\Brackmoor VC\): what the stand-in Java runtime receives, in
// the in-process start and on the external command line.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <tuple>
#include <vector>

#include "expected_options.h"
#include "java_homes.h"
#include "launcher_run.h"
#include "programs.h"

namespace {

enum Start { kInProcess, kExternal };

// UTF-8 text in the ANSI code page, as the launcher hands it to Java.
std::string ansi_of(const std::string& utf8)
{
    std::wstring wide = wide_of(utf8);
    int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &out[0], n, nullptr, nullptr);
    return out;
}

// Whether the ANSI code page writes `utf8` without loss.
bool in_ansi_code_page(const std::string& utf8)
{
    return wide_of(utf8) == [&] {
        std::string ansi = ansi_of(utf8);
        int n = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
        std::wstring back(n > 0 ? n - 1 : 0, L'\0');
        if (n > 1)
            MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, &back[0], n);
        return back;
    }();
}

// A command line (UTF-8, as java.exe logs it) split as java.exe splits it,
// its words in UTF-8.
std::vector<std::string> split_command_line(const std::string& line)
{
    std::wstring wide = wide_of(line);
    int count = 0;
    wchar_t** words = CommandLineToArgvW(wide.c_str(), &count);
    std::vector<std::string> out;
    for (int i = 0; words != nullptr && i < count; ++i) {
        out.push_back(utf8_of(words[i]));
    }
    LocalFree(words);
    return out;
}

std::string option_lines(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "-Dp" + std::to_string(i) + "=v\n";
    return text;
}

std::vector<std::string> options(int count)
{
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i)
        out.push_back("-Dp" + std::to_string(i) + "=v");
    return out;
}

class OptionsFiles : public LauncherFolders {
protected:
    void lay_out(Start start)
    {
        ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", start == kInProcess ? kClientJvm : kJavawExe));
    }

    // What the application got: the JVM options, then (external start) the
    // main class and the arguments; for the in-process start the arguments
    // follow as main received them.
    std::vector<std::string> run_and_receive(Start start)
    {
        CompletedRun done = run_program(launcher_run(L"one \"two words\""), {}, 60000);
        EXPECT_TRUE(done.ended) << done.failure;
        EXPECT_EQ(done.exit_code, 0u);
        std::vector<std::string> rows = log_rows(log_);
        DeleteFileW(log_.c_str());
        if (start == kExternal) {
            std::vector<std::string> words = split_command_line(first_after(rows, "line="));
            if (!words.empty())
                words.erase(words.begin());  // "java.exe"
            return words;
        }
        std::vector<std::string> received = rows_after(rows, "option=");
        for (const std::string& argument : rows_after(rows, "string="))
            received.push_back(argument);
        return received;
    }

    // The six, `extra`, and the application's part, as the start gives them.
    std::vector<std::string> expected(Start start, const std::vector<std::string>& extra)
    {
        std::vector<std::string> all = expected_jvm_options(utf8_of(app_.path()) + "\\native");
        all.insert(all.end(), extra.begin(), extra.end());
        if (start == kExternal)
            all.push_back("quillmere.launcher.Quillmere");
        all.push_back("one");
        all.push_back("two words");
        return all;
    }

    std::wstring installed_ = app_.path() + L"\\BrackmoorVC.vmoptions", user_folder_ = data_.path() + L"\\Brackmoor VC";
};

struct FileCase {
    const char* name;
    const char* bytes;  // null: no file; "<directory>": a directory of that name
    std::vector<std::string> extra;  // in the ANSI code page
    size_t size = 0;  // of `bytes` when it holds NULs or is built (0: strlen)
};

void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::string kSixtyFour = option_lines(64), kSixtyFive = option_lines(65);
const std::string kLongLine = "-Dlong=" + std::string(4096 - 7, 'x') + "\r\n";
const std::string kLongerLine = "-Dlong=" + std::string(4096 - 6, 'x') + "\r\n";

// `count` lines "-D<tag><n>=xx…" of `length` bytes each, without their line feed.
std::string long_lines(int count, const char* tag, size_t length)
{
    std::string text;
    for (int i = 1; i <= count; ++i) {
        std::string option = "-D" + std::string(tag) + std::to_string(i) + "=";
        text += option + std::string(length - option.size(), 'x') + "\n";
    }
    return text;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    for (size_t at = 0, feed; (feed = text.find('\n', at)) != std::string::npos; at = feed + 1)
        out.push_back(text.substr(at, feed - at));
    return out;
}

// Inside every bound of a file (64,000 bytes, 16 lines), four times what
// the command line takes of both files.
const std::string kLongOptions = long_lines(16, "p", 3999);
// 16,384 bytes on the command line, the most both files may take: three
// options of 4,095 bytes and one of 4,093 with a blank, written in quotes,
// each with its blank. One byte more in the quoted one passes the bound.
const std::string kThreeLong = long_lines(3, "p", 4095);
const std::string kQuotedFits = "-Dq=two words" + std::string(4093 - 13, 'x') + "\n";
const std::string kQuotedPasses = "-Dq=two words" + std::string(4094 - 13, 'x') + "\n";
const std::string kAllItMay = kThreeLong + kQuotedFits, kOneMore = kThreeLong + kQuotedPasses;

// `ascii` as UTF-16 with its byte-order mark: little-endian, as Notepad
// saves "Unicode", or big-endian.
std::string utf16_of(const std::string& ascii, bool little = true)
{
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : ascii) {
        bytes.push_back(little ? c : '\0');
        bytes.push_back(little ? '\0' : c);
    }
    return bytes;
}
const std::string kUtf16File = utf16_of("# saved as Unicode\r\n-Xmx1g\r\n-Dwho=two words\r\n");
const std::string kUtf16BigEndian = utf16_of("-Xmx1g\r\n", false);

const FileCase kFileCases[] = {
    {"NoFile", nullptr, {}},
    {"Empty", "", {}},
    {"CommentsOnly", "# memory for large projects:\n   # -Xmx4g\n\n", {}},
    {"CrLf", "-Xmx512m\r\n# c\r\n-Dx=1\r\n", {"-Xmx512m", "-Dx=1"}},
    {"ByteOrderMark", "\xEF\xBB\xBF-Xss2m\n", {"-Xss2m"}},
    {"BlanksAround", " \t-Xmx1g \t\n\t-Dy=2   ", {"-Xmx1g", "-Dy=2"}},
    {"OptionsWithBlanksAndQuotes", "-Dgreeting=two words\n-Dq=say \"hi\" C:\\Two Words\\\n-Dtab=a\tb\n",
     {"-Dgreeting=two words", "-Dq=say \"hi\" C:\\Two Words\\", "-Dtab=a\tb"}},
    {"SixtyFourOptions", kSixtyFour.c_str(), options(64)},
    {"SixtyFiveOptions", kSixtyFive.c_str(), {}},
    {"LineOf4KiB", kLongLine.c_str(), {kLongLine.substr(0, 4096)}},
    {"LineOf4KiBAndOne", kLongerLine.c_str(), {}},
    {"InvalidUtf8", "-Xmx1g\n-Dcity=Z\xFCrich\n", {}},
    {"NulByte", "-Xmx1g\n-Dx=a\0b\n", {}, 15},
    {"Utf16WithItsMark", kUtf16File.c_str(), {"-Xmx1g", "-Dwho=two words"}, kUtf16File.size()},
    {"Utf16BigEndian", kUtf16BigEndian.c_str(), {}, kUtf16BigEndian.size()},
    {"ADirectory", "<directory>", {}},
    {"MainClassWord", "-Xmx1g\ncom.example.Other\n", {}},
    {"OwnProperty", "-Dquillmere.QM_HOME_DIR_NAME=Elsewhere\n", {}},
    {"AnotherOptionsFile", "-Xmx1g\n-XX:VMOptionsFile=C:\\more.vmoptions\n", {}},
    {"AFlagsFile", "-XX:Flags=.hotspotrc\n", {}},
    {"TooLongForTheCommandLine", kLongOptions.c_str(), {}},
    {"AllTheCommandLineTakes", kAllItMay.c_str(), lines_of(kAllItMay)},
    {"OneByteBeyondTheCommandLine", kOneMore.c_str(), {}},
};

class OptionsFileCase : public OptionsFiles, public testing::WithParamInterface<std::tuple<FileCase, Start>> {};

TEST_P(OptionsFileCase, GivesTheSixThenItsOptionsOrOnlyTheSix)
{
    const FileCase& file = std::get<0>(GetParam());
    Start start = std::get<1>(GetParam());
    lay_out(start);
    if (file.bytes != nullptr && std::string(file.bytes) == "<directory>") {
        ASSERT_TRUE(make_directories(installed_));
    } else if (file.bytes != nullptr) {
        ASSERT_TRUE(write_file(installed_, std::string(file.bytes, file.size ? file.size : strlen(file.bytes))));
    }
    EXPECT_EQ(run_and_receive(start), expected(start, file.extra));
}

INSTANTIATE_TEST_SUITE_P(Files, OptionsFileCase,
                         testing::Combine(testing::ValuesIn(kFileCases), testing::Values(kInProcess, kExternal)),
                         [](const testing::TestParamInfo<std::tuple<FileCase, Start>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == kInProcess ? "InProcess" : "External");
                         });

class BothStarts : public OptionsFiles, public testing::WithParamInterface<Start> {};

TEST_P(BothStarts, TheUsersFileFollowsTheInstallations)
{
    lay_out(GetParam());
    ASSERT_TRUE(write_file(installed_, "-Xmx1g\n-Dwho=installation\n"));
    ASSERT_TRUE(make_directories(user_folder_));
    ASSERT_TRUE(write_file(user_folder_ + L"\\BrackmoorVC.vmoptions", "-Dwho=user\n-Xmx2g\n"));
    EXPECT_EQ(run_and_receive(GetParam()),
              expected(GetParam(), {"-Xmx1g", "-Dwho=installation", "-Dwho=user", "-Xmx2g"}));

    // Either file refused leaves the other in use.
    ASSERT_TRUE(write_file(installed_, "-Xmx1g\n-jar\n"));
    EXPECT_EQ(run_and_receive(GetParam()), expected(GetParam(), {"-Dwho=user", "-Xmx2g"}));
    ASSERT_TRUE(write_file(installed_, "-Xmx1g\n"));
    ASSERT_TRUE(write_file(user_folder_ + L"\\BrackmoorVC.vmoptions", std::string("\xFE\xFF\0-\0X", 6)));
    EXPECT_EQ(run_and_receive(GetParam()), expected(GetParam(), {"-Xmx1g"}));
}

TEST_P(BothStarts, TheTwoFilesShareTheCommandLinesBound)
{
    lay_out(GetParam());
    // 12,288 bytes on the command line, and the user's 4,096 fill it.
    ASSERT_TRUE(write_file(installed_, kThreeLong));
    ASSERT_TRUE(make_directories(user_folder_));
    std::wstring users = user_folder_ + L"\\BrackmoorVC.vmoptions";
    std::string fits = long_lines(1, "u", 4095), passes = long_lines(1, "u", 4096);
    ASSERT_TRUE(write_file(users, fits));
    std::vector<std::string> all = lines_of(kThreeLong + fits);
    EXPECT_EQ(run_and_receive(GetParam()), expected(GetParam(), all));

    // One byte more: the user's file goes, the installation's stays.
    ASSERT_TRUE(write_file(users, passes));
    EXPECT_EQ(run_and_receive(GetParam()), expected(GetParam(), lines_of(kThreeLong)));
}

TEST_P(BothStarts, TextOutsideAsciiArrivesInTheAnsiCodePageOrNotAtAll)
{
    lay_out(GetParam());
    const std::string city = "-Dcity=Z\xC3\xBCrich", name = "-Dname=\xC4\x9C\xC3\xB6ran";
    // The launcher's code page is UTF-8: every option arrives as written.
    ASSERT_TRUE(write_file(installed_, city + "\n" + name + "\n"));
    EXPECT_EQ(run_and_receive(GetParam()), expected(GetParam(), {city, name}));

    // Without the UTF-8 code page (Windows before 1903; 1252 here, the
    // test's own): jvm.dll gets the 1252 bytes, java.exe the same
    // characters, and a character 1252 lacks refuses the file, never
    // passed on as a look-alike.
    ASSERT_TRUE(in_ansi_code_page(city)) << "the test assumes a Western code page, not " << GetACP();
    ASSERT_FALSE(in_ansi_code_page(name));
    launcher_ = copy_program(L"BrackmoorVC-legacy-cp.exe", app_.path(), L"BrackmoorVC.exe");
    ASSERT_FALSE(launcher_.empty());
    ASSERT_TRUE(write_file(installed_, city + "\n"));
    EXPECT_EQ(run_and_receive(GetParam()), expected(GetParam(), {GetParam() == kInProcess ? ansi_of(city) : city}));
    ASSERT_TRUE(write_file(installed_, city + "\n" + name + "\n"));
    EXPECT_EQ(run_and_receive(GetParam()), expected(GetParam(), {}));
}

TEST_P(BothStarts, ARenamedLauncherReadsTheFilesOfItsOwnName)
{
    lay_out(GetParam());
    std::wstring viewer = copy_program(L"BrackmoorVC.exe", app_.path(), L"Viewer.exe");
    ASSERT_FALSE(viewer.empty());
    launcher_ = viewer;
    ASSERT_TRUE(write_file(installed_, "-Dfile=BrackmoorVC\n"));
    ASSERT_TRUE(write_file(app_.path() + L"\\Viewer.vmoptions", "-Dfile=Viewer\n"));
    ASSERT_TRUE(make_directories(user_folder_));
    ASSERT_TRUE(write_file(user_folder_ + L"\\Viewer.vmoptions", "-Dfile=user's Viewer\n"));
    EXPECT_EQ(run_and_receive(GetParam()), expected(GetParam(), {"-Dfile=Viewer", "-Dfile=user's Viewer"}));
}

INSTANTIATE_TEST_SUITE_P(Starts, BothStarts, testing::Values(kInProcess, kExternal),
                         [](const testing::TestParamInfo<Start>& info) {
                             return std::string(info.param == kInProcess ? "InProcess" : "External");
                         });

}  // namespace
