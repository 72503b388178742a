// What stands at the package file's name in TEMP when setup starts: only a
// plain file that no run claims is removed as left by an ended run. A link
// of that name, a junction, a folder or a read-only file is left as it is
// and the run installs under a generated name; nothing outside TEMP
// changes, whatever the name leads to.
//
// Under Wine 8 CreateSymbolicLinkW succeeds and makes nothing, and
// FSCTL_SET_REPARSE_POINT fails with ERROR_NOT_SUPPORTED: the links are
// made on the Linux side (ln -s), which Wine shows as the files and
// folders they lead to. CreateHardLinkW makes a real hard link.
#include <gtest/gtest.h>
#include <windows.h>

#include <winioctl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "case_names.h"
#include "programs.h"
#include "test_package.h"

namespace {

const char kUserContent[] = "a user's file outside TEMP\n";
const char kLeftContent[] = "a file of the package's name\n";
const wchar_t kPackageName[] = L"setup-test-package.msi";

// The Linux path of a Windows path, from Wine's own mapping; empty when
// there is none (not under Wine).
std::string unix_path_of(const std::wstring& path)
{
    using Mapping = char* (*)(const wchar_t*);
    Mapping mapping = reinterpret_cast<Mapping>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* unix_path = mapping != nullptr ? mapping(path.c_str()) : nullptr;
    if (unix_path == nullptr)
        return {};
    std::string copy = unix_path;
    HeapFree(GetProcessHeap(), 0, unix_path);
    return copy;
}

// A shell word of `text` for sh -c.
std::string shell_word(const std::string& text)
{
    std::string word = "'";
    for (char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// Runs the shell command `command` on the Linux side and waits, at most 60
// seconds, until it has touched `done` (a Windows path): Wine starts Linux
// programs like its own but gives no handle to wait on.
bool run_on_linux(const std::string& command, const std::wstring& done)
{
    std::string done_path = unix_path_of(done);
    if (done_path.empty())
        return false;
    std::wstring command_line =
        L"sh -c " + quote_argument(wide_of(command + " && touch " + shell_word(done_path)));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(L"/bin/sh", &command_line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
        return false;
    unique_handle process(started.hProcess), thread(started.hThread);
    for (DWORD start = GetTickCount(); GetTickCount() - start < 60000; Sleep(20)) {
        if (GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES)
            return DeleteFileW(done.c_str()) != 0;
    }
    return false;
}

// A symbolic link `link` to `target` (either may not exist), made by ln.
bool make_symbolic_link(const std::wstring& link, const std::wstring& target, const std::wstring& work)
{
    std::string link_path = unix_path_of(link), target_path = unix_path_of(target);
    return !link_path.empty() && !target_path.empty() &&
           run_on_linux("ln -s " + shell_word(target_path) + " " + shell_word(link_path), work + L"\\ln-done");
}

// A junction (a mount point) `link` to the folder `target`; false where
// the file system makes none.
bool make_junction(const std::wstring& link, const std::wstring& target)
{
    if (!CreateDirectoryW(link.c_str(), nullptr))
        return false;
    unique_hfile folder(CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    std::wstring substitute = L"\\??\\" + target;
    // The mount point's reparse data: tag, lengths, then the substitute
    // name and an empty print name, each with its NUL.
    std::vector<unsigned char> data(20 + (substitute.size() + 2) * sizeof(wchar_t));
    auto put16 = [&](size_t at, size_t value) {
        data[at] = static_cast<unsigned char>(value);
        data[at + 1] = static_cast<unsigned char>(value >> 8);
    };
    DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    memcpy(data.data(), &tag, sizeof tag);
    put16(4, data.size() - 8);
    put16(8, 0);
    put16(10, substitute.size() * sizeof(wchar_t));
    put16(12, (substitute.size() + 1) * sizeof(wchar_t));
    put16(14, 0);
    memcpy(data.data() + 16, substitute.c_str(), substitute.size() * sizeof(wchar_t));
    DWORD returned = 0;
    bool made = folder && DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, data.data(),
                                          static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr);
    folder.reset();
    if (!made)
        RemoveDirectoryW(link.c_str());
    return made;
}

// The names and contents below `folder`, one level of subfolders deep: what
// must not change outside TEMP.
std::vector<std::string> snapshot_of(const std::wstring& folder)
{
    std::vector<std::string> seen;
    for (const std::wstring& name : files_in(folder)) {
        std::wstring path = folder + L"\\" + name;
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            for (const std::wstring& inner : files_in(path))
                seen.push_back(utf8_of(name + L"\\" + inner) + "=" + read_file(path + L"\\" + inner));
        } else {
            seen.push_back(utf8_of(name) + "=" + read_file(path) + "@" + std::to_string(attributes));
        }
    }
    std::sort(seen.begin(), seen.end());
    return seen;
}

// What the case makes at `package` (the package file's name in TEMP) from
// the user's folder `outside`, which holds user.txt and folder\inside.txt;
// false when it cannot be made here (the reason in *skip, when skipped).
struct Fixture {
    std::wstring package, outside, work;
};
using Make = std::function<bool(const Fixture& f, std::string* skip)>;

struct StaleCase {
    const char* name;
    Make make;
    bool removed;  // the name is gone after the run; otherwise left as it was
    bool unix_link;  // made by ln: removed by rm after the test
};

void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }

const StaleCase kCases[] = {
    {"PlainFile", [](const Fixture& f, std::string*) { return write_file(f.package, kLeftContent); }, true, false},
    {"SymbolicLinkToAFile",
     [](const Fixture& f, std::string*) { return make_symbolic_link(f.package, f.outside + L"\\user.txt", f.work); },
     false, true},
    {"SymbolicLinkToAFolder",
     [](const Fixture& f, std::string*) { return make_symbolic_link(f.package, f.outside + L"\\folder", f.work); },
     false, true},
    {"DanglingSymbolicLink",
     [](const Fixture& f, std::string*) { return make_symbolic_link(f.package, f.outside + L"\\missing.txt", f.work); },
     false, true},
    {"Junction",
     [](const Fixture& f, std::string* skip) {
         if (make_junction(f.package, f.outside + L"\\folder"))
             return true;
         *skip = "no junction can be made here (FSCTL_SET_REPARSE_POINT: " + std::to_string(GetLastError()) + ")";
         return false;
     },
     false, false},
    {"Folder",
     [](const Fixture& f, std::string*) {
         return CreateDirectoryW(f.package.c_str(), nullptr) && write_file(f.package + L"\\inside.txt", kLeftContent);
     },
     false, false},
    // Removing one name of a hard-linked file leaves the data to the others.
    {"HardLinkToAFile",
     [](const Fixture& f, std::string*) {
         return CreateHardLinkW(f.package.c_str(), (f.outside + L"\\user.txt").c_str(), nullptr) != 0;
     },
     true, false},
    {"ReadOnlyFile",
     [](const Fixture& f, std::string*) {
         return write_file(f.package, kLeftContent) &&
                SetFileAttributesW(f.package.c_str(), FILE_ATTRIBUTE_READONLY) != 0;
     },
     false, false},
};

class StalePackageName : public testing::TestWithParam<StaleCase> {
protected:
    void SetUp() override { remove_test_package(); }
    void TearDown() override { remove_test_package(); }
};

TEST_P(StalePackageName, OnlyAPlainFileIsRemovedAndEveryRunInstalls)
{
    const StaleCase& c = GetParam();
    TemporaryDirectory outside, temp, work;
    ASSERT_TRUE(write_file(outside.path() + L"\\user.txt", kUserContent));
    ASSERT_TRUE(CreateDirectoryW((outside.path() + L"\\folder").c_str(), nullptr));
    ASSERT_TRUE(write_file(outside.path() + L"\\folder\\inside.txt", kUserContent));
    Fixture fixture{temp.path() + L"\\" + kPackageName, outside.path(), work.path()};
    std::string skip;
    bool made = c.make(fixture, &skip);
    if (!made && !skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_TRUE(made) << "the fixture could not be made";
    std::vector<std::string> outside_before = snapshot_of(outside.path());
    std::vector<std::string> temp_before = snapshot_of(temp.path());

    ProgramRun run;
    run.application = test_directory() + L"\\setup-test-package.exe";
    run.command_line = quote_argument(run.application) + L" --quiet /qn NOTE=" + wide_of(c.name);
    run.set_environment = {{L"TMP", temp.path()}, {L"TEMP", temp.path()}};
    run.unset_environment = {L"QUILLMERE_AUTOUPDATE_INSTALLDIR"};
    CompletedRun done = run_program(run, {}, 120000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    EXPECT_EQ(recorded_value(L"Note"), c.name) << "the run did not install";
    EXPECT_EQ(snapshot_of(outside.path()), outside_before) << "something outside TEMP changed";
    if (c.removed) {
        EXPECT_TRUE(files_in(temp.path()).empty()) << "the stale file was not removed, or a package file was left";
    } else {
        EXPECT_EQ(snapshot_of(temp.path()), temp_before) << "what stands at the name was touched, or a file was left";
    }

    if (c.unix_link) {
        std::string link = unix_path_of(fixture.package);
        EXPECT_TRUE(run_on_linux("rm -f " + shell_word(link), work.path() + L"\\rm-done"));
    } else if (!c.removed) {
        // A junction goes as a folder, before the tree that it leads into.
        DWORD attributes = GetFileAttributesW(fixture.package.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            RemoveDirectoryW(fixture.package.c_str());
        SetFileAttributesW(fixture.package.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StalePackageName, testing::ValuesIn(kCases), PrintedCaseName());

}  // namespace
