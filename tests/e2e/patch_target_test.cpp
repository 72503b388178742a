// apply-patch.exe and the targets the applier writes: long paths, the null
// device, a target another process holds open, links, attributes and
// security descriptors, each with room and on a full disk. Where the
// content cannot be moved into place it is written in place; the result is
// 0 with the new content under every name, or 1 with the old one, the
// target keeps its attributes and descriptor, and no file is ever left
// beside it.
#include <gtest/gtest.h>

#include <bzlib.h>
#include <sddl.h>
#include <winternl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "programs.h"

namespace {

const char kOldContent[] = "the old content of the target\n";
const char kNewContent[] = "the new content, written by the patch\n";

std::string patch_number(int64_t value)
{
    std::string bytes(8, '\0');
    uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>(magnitude >> (8 * i));
    if (value < 0)
        bytes[7] = static_cast<char>(bytes[7] | 0x80);
    return bytes;
}

std::string bzip2(const std::string& data)
{
    std::vector<char> out(data.size() + data.size() / 100 + 700);
    unsigned int size = static_cast<unsigned int>(out.size());
    if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                                 static_cast<unsigned int>(data.size()), 9, 0, 0) != BZ_OK)
        return {};
    return std::string(out.data(), size);
}

// A patch that makes `content` of any old file: one triple that inserts it all.
std::string patch_making(const std::string& content)
{
    std::string control = bzip2(patch_number(0) + patch_number(static_cast<int64_t>(content.size())) +
                                patch_number(0));
    std::string difference = bzip2("");
    return "BSDIFF40" + patch_number(static_cast<int64_t>(control.size())) +
           patch_number(static_cast<int64_t>(difference.size())) +
           patch_number(static_cast<int64_t>(content.size())) + control + difference + bzip2(content);
}

class PatchTarget : public testing::Test {
protected:
    void SetUp() override
    {
        old_ = inputs_.path() + L"\\old.bin";
        patch_ = inputs_.path() + L"\\new.patch";
        ASSERT_TRUE(write_file(old_, "anything"));
        ASSERT_TRUE(write_file(patch_, patch_making(kNewContent)));
    }

    // apply-patch.exe OLD NEW PATCH in `directory`; its exit code, or -1.
    int apply(const std::wstring& target, const std::wstring& directory = L"", const std::wstring& patch = L"")
    {
        ProgramRun run;
        run.application = test_directory() + L"\\apply-patch.exe";
        run.command_line = quote_argument(run.application) + L" " + quote_argument(old_) + L" " +
                           quote_argument(target) + L" " + quote_argument(patch.empty() ? patch_ : patch);
        run.working_directory = directory;
        CompletedRun done = run_program(run, {}, 30000);
        return done.ended ? static_cast<int>(done.exit_code) : -1;
    }

    TemporaryDirectory inputs_, targets_;
    std::wstring old_, patch_;
};

// Directories below `base` that make the target `base\...\name` exactly
// `length` characters long.
std::wstring path_of_length(const std::wstring& base, const std::wstring& name, size_t length)
{
    std::wstring directory = base;
    while (directory.size() + 1 + name.size() < length) {
        size_t room = length - (directory.size() + 1 + name.size());
        // Components of at most 100 characters, none shorter than 1.
        size_t component = room > 101 ? 100 : room - 1;
        if (component == 0)
            break;
        directory += L"\\" + std::wstring(component, L'd');
        CreateDirectoryW(directory.c_str(), nullptr);
    }
    return directory + L"\\" + name;
}

TEST_F(PatchTarget, NewPathsUpToTheLongestGetTheNewContentAndNothingBeside)
{
    for (size_t length = 250; length <= 259; ++length) {
        for (bool existing : {true, false}) {
            TemporaryDirectory base;
            std::wstring target = path_of_length(base.path(), L"new-file.bin", length);
            ASSERT_EQ(target.size(), length);
            if (existing) {
                ASSERT_TRUE(write_file(target, kOldContent));
            }
            EXPECT_EQ(apply(target), 0) << length << (existing ? " characters, replacing" : " characters, new");
            EXPECT_EQ(read_file(target), kNewContent) << length;
            std::wstring directory = target.substr(0, target.rfind(L'\\'));
            EXPECT_EQ(files_in(directory), std::vector<std::wstring>{L"new-file.bin"}) << length;
        }
    }
}

TEST_F(PatchTarget, TheNullDeviceIsWrittenInPlace)
{
    for (const wchar_t* device : {L"NUL", L"nul"}) {
        EXPECT_EQ(apply(device, targets_.path()), 0) << utf8_of(device);
        EXPECT_TRUE(files_in(targets_.path()).empty()) << "a file was left in the working directory";
    }
}

struct HolderCase {
    const char* name;
    DWORD sharing;  // of the other process's handle, which reads and writes
    int result;
};

// How the case reads in test listings and failures.
void PrintTo(const HolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeldTarget : public PatchTarget, public testing::WithParamInterface<HolderCase> {};

TEST_P(HeldTarget, GetsTheNewContentWhereItCanBeWrittenAndKeepsTheOldOtherwise)
{
    std::wstring target = targets_.path() + L"\\held.bin";
    ASSERT_TRUE(write_file(target, kOldContent));
    // This test program is the other process: it holds the target while
    // apply-patch.exe runs.
    unique_hfile holder(CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, GetParam().sharing, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    EXPECT_EQ(apply(target), GetParam().result);
    holder.reset();
    EXPECT_EQ(read_file(target), GetParam().result == 0 ? kNewContent : kOldContent);
    EXPECT_EQ(files_in(targets_.path()), std::vector<std::wstring>{L"held.bin"});
}

INSTANTIATE_TEST_SUITE_P(
    Sharing, HeldTarget,
    testing::Values(HolderCase{"ReadWrite", FILE_SHARE_READ | FILE_SHARE_WRITE, 0},
                    HolderCase{"ReadWriteDelete", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0},
                    HolderCase{"ReadOnly", FILE_SHARE_READ, 1},
                    HolderCase{"None", 0, 1}),
    [](const testing::TestParamInfo<HolderCase>& info) { return std::string(info.param.name); });

TEST_F(PatchTarget, ANameWithoutDirectoryIsReplacedInTheWorkingDirectory)
{
    std::wstring target = targets_.path() + L"\\plain.bin";
    ASSERT_TRUE(write_file(target, kOldContent));
    EXPECT_EQ(apply(L"plain.bin", targets_.path()), 0);
    EXPECT_EQ(read_file(target), kNewContent);
    EXPECT_EQ(files_in(targets_.path()), std::vector<std::wstring>{L"plain.bin"});
}

// What a test can see of a target file: its content under every name,
// its attributes, its security descriptor, the file its name resolves to.
struct Appearance {
    std::vector<std::string> contents;
    DWORD attributes;
    std::string security;
    std::wstring final_name;
    uint64_t file_index;  // which file of its volume the name leads to
};

std::string security_of(const std::wstring& path)
{
    const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                      DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    GetFileSecurityW(path.c_str(), what, nullptr, 0, &needed);
    std::vector<char> descriptor(needed);
    LPSTR text = nullptr;
    if (needed == 0 || !GetFileSecurityW(path.c_str(), what, descriptor.data(), needed, &needed) ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor.data(), SDDL_REVISION_1, what, &text,
                                                              nullptr))
        return "<unreadable>";
    std::string result = text;
    LocalFree(text);
    return result;
}

// The name of the file `path` resolves to (through any link), without its
// folder: from the object name, for Wine's GetFinalPathNameByHandleW gives
// nothing beyond 260 characters.
std::wstring final_name_of(const std::wstring& path)
{
    unique_hfile file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    std::vector<unsigned char> block(sizeof(OBJECT_NAME_INFORMATION) + 65536);
    ULONG returned = 0;
    if (!file || !NT_SUCCESS(NtQueryObject(file.get(), ObjectNameInformation, block.data(),
                                           static_cast<ULONG>(block.size()), &returned)))
        return L"<none>";
    const UNICODE_STRING& name = reinterpret_cast<OBJECT_NAME_INFORMATION*>(block.data())->Name;
    std::wstring full(name.Buffer, name.Length / sizeof(wchar_t));
    return full.substr(full.rfind(L'\\') + 1);
}

uint64_t file_index_of(const std::wstring& path)
{
    unique_hfile file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file || !GetFileInformationByHandle(file.get(), &info))
        return 0;
    return static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
}

Appearance appearance_of(const std::wstring& target, const std::vector<std::wstring>& names)
{
    Appearance seen{{}, GetFileAttributesW(target.c_str()), security_of(target), final_name_of(target),
                    file_index_of(target)};
    for (const std::wstring& name : names)
        seen.contents.push_back(read_file(name));
    return seen;
}

// Starts the Linux program `program` with `command_line` in `folder`; Wine
// starts them like its own, but gives no handle to wait on.
bool start_linux_program(const wchar_t* program, std::wstring command_line, const std::wstring& folder)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(program, &command_line[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &started))
        return false;
    unique_handle process(started.hProcess), thread(started.hThread);
    return true;
}

// `path` below `base`, relative and with Linux separators.
std::wstring linux_relative(const std::wstring& path, const std::wstring& base)
{
    std::wstring relative = path.substr(base.size() + 1);
    for (wchar_t& c : relative)
        c = c == L'\\' ? L'/' : c;
    return relative;
}

// A symbolic link `link` to the file `name` beside it. Wine makes nothing
// for CreateSymbolicLinkW, and shows the links of the Linux side as the
// files they lead to: the link is made there, by ln started in `base`, a
// short folder above the link (Wine refuses some long working folders).
// It is looked for until it shows, for at most 30 seconds.
bool make_symbolic_link(const std::wstring& link, const std::wstring& name, const std::wstring& base)
{
    std::wstring folder = link.substr(0, link.rfind(L'\\'));
    if (!start_linux_program(L"/bin/ln", L"ln -s " + name + L" " + linux_relative(link, base), base))
        return false;
    bool made = false;
    for (DWORD start = GetTickCount(); !made && GetTickCount() - start < 30000; Sleep(20))
        made = final_name_of(link) == name;
    return made && final_name_of(folder + L"\\" + name) == name;
}

// Removes the symbolic link `link` (Wine's DeleteFileW does not), by rm
// started in `base`; waits until it is gone, for at most 30 seconds.
bool remove_symbolic_link(const std::wstring& link, const std::wstring& base)
{
    std::wstring folder = link.substr(0, link.rfind(L'\\'));
    std::wstring name = link.substr(folder.size() + 1);
    if (!start_linux_program(L"/bin/rm", L"rm -f " + linux_relative(link, base), base))
        return false;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 30000; Sleep(20)) {
        std::vector<std::wstring> left = files_in(folder);
        if (std::find(left.begin(), left.end(), name) == left.end())
            return true;
    }
    return false;
}

// A target of the table: `prepare` makes it from `folder` with the old
// content and returns the path to patch; `names` are every name of the file.
struct TargetCase {
    const char* name;
    bool moved;  // replaced by a move; links are written in place
    std::function<std::wstring(const std::wstring& folder, const std::wstring& staging,
                               std::vector<std::wstring>* names)>
        prepare;
};

void PrintTo(const TargetCase& c, std::ostream* os)
{
    *os << c.name;
}

std::wstring plain_target(const std::wstring& folder, std::vector<std::wstring>* names, DWORD attributes)
{
    std::wstring target = folder + L"\\target.bin";
    names->push_back(target);
    if (!write_file(target, kOldContent) || (attributes != 0 && !SetFileAttributesW(target.c_str(), attributes)))
        return L"";
    return target;
}

const TargetCase kTargets[] = {
    {"Plain", true, [](const std::wstring& folder, const std::wstring&, std::vector<std::wstring>* names) {
         return plain_target(folder, names, 0);
     }},
    {"Hidden", true, [](const std::wstring& folder, const std::wstring&, std::vector<std::wstring>* names) {
         return plain_target(folder, names, FILE_ATTRIBUTE_HIDDEN);
     }},
    {"HiddenSystem", true, [](const std::wstring& folder, const std::wstring&, std::vector<std::wstring>* names) {
         return plain_target(folder, names, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
     }},
    {"ReadOnly", true, [](const std::wstring& folder, const std::wstring&, std::vector<std::wstring>* names) {
         return plain_target(folder, names, FILE_ATTRIBUTE_READONLY);
     }},
    {"OwnAccessRules", true, [](const std::wstring& folder, const std::wstring&, std::vector<std::wstring>* names) {
         std::wstring target = plain_target(folder, names, 0);
         std::string before = security_of(target);
         PSECURITY_DESCRIPTOR rules = nullptr;
         if (target.empty() ||
             !ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;SY)(A;;FR;;;WD)", SDDL_REVISION_1,
                                                                   &rules, nullptr))
             return std::wstring();
         bool set = SetFileSecurityW(target.c_str(), DACL_SECURITY_INFORMATION, rules) != 0;
         LocalFree(rules);
         // The rules must show: a descriptor like a new file's would prove nothing.
         return set && security_of(target) != before ? target : std::wstring();
     }},
    {"HardLink", false, [](const std::wstring& folder, const std::wstring&, std::vector<std::wstring>* names) {
         std::wstring target = plain_target(folder, names, 0);
         std::wstring other = folder + L"\\other-name.bin";
         names->push_back(other);
         return CreateHardLinkW(other.c_str(), target.c_str(), nullptr) ? target : std::wstring();
     }},
    {"SymbolicLink", false, [](const std::wstring& folder, const std::wstring& staging, std::vector<std::wstring>* names) {
         std::wstring file = folder + L"\\linked.bin";
         std::wstring link = folder + L"\\target.bin";
         names->push_back(link);
         names->push_back(file);
         return write_file(file, kOldContent) && make_symbolic_link(link, L"linked.bin", staging) ? link : std::wstring();
     }},
};

// A new folder below `base` whose path is exactly `length` characters long
// (components of at most 100 characters).
std::wstring folder_of_length(const std::wstring& base, size_t length)
{
    std::wstring folder = base;
    while (folder.size() + 2 <= length) {
        size_t room = length - folder.size();
        size_t component = room - 1;
        if (component > 100)
            component = room - 101 >= 2 ? 100 : 98;  // never leave room for a separator alone
        folder += L"\\" + std::wstring(component, L'f');
        CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr);
    }
    return folder;
}

// Directory lengths of the table: as it comes (0), and around the longest
// for which a temporary file beside the target fits in 260 characters.
std::vector<size_t> folder_lengths()
{
    std::vector<size_t> lengths{0};
    for (size_t length = 245; length <= 258; ++length)
        lengths.push_back(length);
    return lengths;
}

class TargetKind : public PatchTarget, public testing::WithParamInterface<TargetCase> {
protected:
    // The small file system of the test run, or empty.
    std::wstring small_file_system()
    {
        wchar_t unix_path[MAX_PATH + 1] = {};
        if (GetEnvironmentVariableW(L"BRACKMOOR_SMALL_FS", unix_path, MAX_PATH + 1) == 0)
            return L"";
        return linux_path_in_wine(unix_path);
    }

    // The target of this case in a new folder under `base` whose path is
    // `length` characters long (0: as it comes), patched to `new_content`,
    // or on a full disk (`full`) left as it was.
    void check_target(const std::wstring& base, size_t length, const std::wstring& patch,
                      const std::string& new_content, bool full)
    {
        const TargetCase& c = GetParam();
        TemporaryDirectory top(base);
        std::wstring folder = top.path();
        if (length != 0) {
            folder = folder_of_length(top.path(), length);
            ASSERT_EQ(folder.size(), length);
        }
        std::vector<std::wstring> names;
        std::wstring target = c.prepare(folder, top.path(), &names);
        ASSERT_FALSE(target.empty()) << "the target could not be made in a folder of " << folder.size() << " characters";
        std::vector<std::wstring> files = files_in(folder);
        Appearance before = appearance_of(target, names);

        int result = apply(target, L"", patch);
        Appearance after = appearance_of(target, names);
        std::string where = std::string(c.name) + " in a folder of " + std::to_string(folder.size()) + " characters";
        EXPECT_EQ(result, full ? 1 : 0) << where;
        for (const std::string& content : after.contents)
            EXPECT_EQ(content, full ? kOldContent : new_content) << where;
        // A move gives the name another file; in place, and after a failure, it is the same one.
        EXPECT_EQ(after.file_index != before.file_index, c.moved && !full) << where;
        EXPECT_EQ(after.attributes, before.attributes) << where;
        EXPECT_EQ(after.security, before.security) << where;
        EXPECT_EQ(after.final_name, before.final_name) << where << ": the name leads to another file";
        EXPECT_EQ(files_in(folder), files) << where << ": a file was left beside the target, or one is gone";
        // Every name now, a link first: Wine's DeleteFileW removes no link,
        // and the folder would stay behind.
        if (std::string(c.name) == "SymbolicLink") {
            EXPECT_TRUE(remove_symbolic_link(names.front(), top.path())) << where << ": the link stays";
            names.erase(names.begin());
        }
        for (const std::wstring& name : names) {
            std::wstring long_form = L"\\\\?\\" + name;
            SetFileAttributesW(long_form.c_str(), FILE_ATTRIBUTE_NORMAL);
            EXPECT_TRUE(DeleteFileW(long_form.c_str())) << where << ": " << utf8_of(name) << " cannot be removed";
        }
    }
};

TEST_P(TargetKind, GetsTheNewContentUnderEveryNameAndKeepsWhatItIs)
{
    for (size_t length : folder_lengths())
        check_target(targets_.path(), length, patch_, kNewContent, false);
}

TEST_P(TargetKind, OnAFullDiskKeepsTheOldContentAndWhatItIs)
{
    std::wstring small = small_file_system();
    if (small.empty())
        GTEST_SKIP() << "no small file system (BRACKMOOR_SMALL_FS) for this run";
    // More than the whole small file system holds.
    std::string large(64 * 1024, 'n');
    std::wstring large_patch = inputs_.path() + L"\\large.patch";
    ASSERT_TRUE(write_file(large_patch, patch_making(large)));
    for (size_t length : folder_lengths())
        check_target(small, length, large_patch, large, true);
}

INSTANTIATE_TEST_SUITE_P(Targets, TargetKind, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

}  // namespace
