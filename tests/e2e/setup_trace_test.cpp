// setup.exe with BRACKMOOR_SETUP_TRACE: the steps of a run in the trace,
// in the order they are taken, every recorded failure with its place in
// setup.cpp, and a value whose trace cannot be opened changing nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "java_homes.h"
#include "programs.h"
#include "recorded_failure.h"
#include "test_package.h"
#include "trace_lines.h"

namespace {

// The run's temporary folder and the trace live in two separate directories, temp_ and data_, so a
// test can demand that temp_ is empty after a run although a trace was written. GoogleTest builds
// a new fixture for each test, so no trace is shared between tests.
class SetupTrace : public testing::Test {
protected:
    void SetUp() override
    {
        // A package left installed by an earlier test would let test_package_installed() pass
        // without this run having installed anything.
        remove_test_package();
        trace_ = data_.path() + L"\\trace.log";
    }
    void TearDown() override { remove_test_package(); }

    // A quiet run of `program` of the test folder; `trace` null leaves the
    // variable unset.
    ProgramRun setup_run(const wchar_t* program, const std::wstring& arguments, const wchar_t* trace)
    {
        // The arguments are appended straight after --quiet, so a caller with arguments must begin
        // them with a space, as in " NOTE=traced".
        ProgramRun run;
        run.application = test_directory() + L"\\" + program;
        run.command_line = quote_argument(run.application) + L" --quiet" + arguments;
        run.set_environment = {{L"TMP", temp_.path()}, {L"TEMP", temp_.path()}};
        // A trace variable set in the tester's own environment must not reach a run that asks for
        // none. When a trace is given, the variable stands in both lists, and the tests rely on
        // the set entry winning.
        run.unset_environment = {L"QUILLMERE_AUTOUPDATE_INSTALLDIR", L"BRACKMOOR_SETUP_TRACE"};
        // An empty string is not null: it sets the variable to an empty value, which is a case of
        // its own below.
        if (trace != nullptr)
            run.set_environment.push_back({L"BRACKMOOR_SETUP_TRACE", trace});
        return run;
    }

    // The trace's lines without their heads, each checked for the head:
    // a time, the process id and the role "setup".
    std::vector<std::string> traced(const std::wstring& path)
    {
        static const std::regex head(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d+\] setup: )");
        return trace_lines(path, head);
    }

    // The path comes back unescaped. Callers pass it through escaped() before putting it into a
    // pattern, since its backslashes would otherwise be read as regex escapes.
    std::string temp(const char* tail = "") { return utf8_of(temp_.path()) + tail; }

    TemporaryDirectory temp_, data_;
    std::wstring trace_;
};

// Each pattern matches a line, after the line of the one before it.
void expect_in_order(const std::vector<std::string>& lines, const std::vector<std::string>& patterns)
{
    // Index of the first line still open to the next pattern. With lines A, B, C, D and patterns
    // A, C it goes from 0 to 1 to 3; B is passed over, so lines that no pattern names do not fail
    // the check.
    size_t from = 0;
    for (const std::string& pattern : patterns) {
        std::regex wanted(pattern);
        size_t at = from;
        // regex_match needs the whole line, so "exit code 12" would not accept "exit code 120".
        while (at < lines.size() && !std::regex_match(lines[at], wanted))
            ++at;
        // A failed ASSERT leaves this function, not the test that called it: the caller's later
        // checks still run.
        ASSERT_LT(at, lines.size()) << "no line " << pattern << " after line " << from << " in\n" << dump(lines);
        from = at + 1;
    }
}

// A missing file counts as 0 bytes, the same as an empty one.
size_t file_size(const std::wstring& path)
{
    std::string bytes = read_file(path);
    return bytes == "<missing>" ? 0 : bytes.size();
}

TEST_F(SetupTrace, AGoodQuietInstallTracesEachStepInOrder)
{
    CompletedRun done = run_program(setup_run(L"setup-test-package.exe", L" NOTE=traced", trace_.c_str()), {}, 120000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    ASSERT_TRUE(test_package_installed());
    // The expected size is taken from the package file next to the programs, so rebuilding the
    // package with another size needs no change here.
    std::string package_size = std::to_string(file_size(test_directory() + L"\\test-package.msi"));
    std::string package = escaped(temp("\\setup-test-package.msi"));
    std::string installer = escaped(utf8_of(system_program(L"msiexec.exe")));
    // As whole lines must match, the installer line also shows that nothing else is passed:
    // REINSTALLMODE=amus comes first, then the user's NOTE, and --quiet is not handed on.
    expect_in_order(traced(trace_), {
        "command line: .*setup-test-package\\.exe\"? --quiet NOTE=traced",
        "mode: install, quiet",
        "installer properties: NOTE=traced",
        "payload: \\d+ bytes of kind \"msi\"",
        "package: " + package_size + " bytes; blocks: [1-9]\\d*",
        "free space in " + escaped(temp("\\")) + ": \\d+ bytes, for a package of " + package_size,
        "package file: " + package,
        "decoder: up to [1-9]\\d* threads, threading memory limit [1-9]\\d* MiB",
        "decoded in \\d+ ms",
        "installer command line: \"" + installer + "\" /i \"" + package + "\" REINSTALLMODE=amus NOTE=traced",
        "installer exit code: 0",
        "package file " + package + " removed",
        "exit code 0",
    });
    EXPECT_TRUE(files_in(temp_.path()).empty()) << "the package file was left";
}

TEST_F(SetupTrace, AFailingRunTracesTheRecordedPlaceAndTheCleanup)
{
    ProgramRun run = setup_run(L"setup-zip.exe", L"", trace_.c_str());
    CompletedRun done = run_program(run, {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    // The place is asked of the same program at run time instead of being written here, so edits
    // that move lines in setup.cpp do not break the test. The answer starts with the error code
    // and an @, here 120@ for ERROR_CALL_NOT_IMPLEMENTED.
    std::string recorded = recorded_by_setup(run.application, L"install", run, L"zip");
    ASSERT_EQ(recorded.rfind("120@", 0), 0u) << recorded;
    std::string line = std::to_string(recorded_line(recorded));
    std::string package = escaped(temp("\\setup-zip.msi"));
    std::vector<std::string> lines = traced(trace_);
    expect_in_order(lines, {
        "payload: \\d+ bytes of kind \"zip\"",
        "package file: " + package,
        "decoded in \\d+ ms",
        "failure recorded at setup\\.cpp:" + line + ": 120 \\(.+\\)",
        "package file " + package + " removed",
        "exit code 120",
    });
    // expect_in_order passes over unexpected lines, so the absence of an installer start has to be
    // counted separately.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("installer command line", 0) == 0; }),
              0)
        << "an installer was started";
}

// The small file system as the temporary folder: the package is refused
// before it is written, and the quiet run ends with 112.
TEST_F(SetupTrace, OnASmallDiskTheRoomIsTracedAndTheRunEndsWith112)
{
    wchar_t unix_path[MAX_PATH + 1] = {};
    if (GetEnvironmentVariableW(L"BRACKMOOR_SMALL_FS", unix_path, MAX_PATH + 1) == 0)
        GTEST_SKIP() << "no small file system (BRACKMOOR_SMALL_FS) for this run";
    // A subfolder of its own keeps other files on that disk out of the listing taken after the
    // run.
    std::wstring small = linux_path_in_wine(unix_path) + L"\\setup-trace";
    ASSERT_TRUE(CreateDirectoryW(small.c_str(), nullptr)) << GetLastError();
    ProgramRun run = setup_run(L"setup-test-package.exe", L"", trace_.c_str());
    // This replaces the whole list made by setup_run, so the trace variable has to be given again
    // along with the two folders.
    run.set_environment = {{L"TMP", small}, {L"TEMP", small}, {L"BRACKMOOR_SETUP_TRACE", trace_}};
    CompletedRun done = run_program(run, {}, 60000);
    // Listed before setup is run again and before the folder is removed, so that it shows what the
    // first run left.
    std::vector<std::wstring> left = files_in(small);
    // Where setup records it, from its own code, on the same disk.
    std::string recorded = recorded_by_setup(run.application, L"install", run);
    // Removed ahead of the assertions: a failed ASSERT would return early, and the folder left
    // behind would make CreateDirectoryW fail in the next run.
    RemoveDirectoryW(small.c_str());
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_TRUE(left.empty()) << "a package file was written";
    std::string package_size = std::to_string(file_size(test_directory() + L"\\test-package.msi"));
    ASSERT_EQ(recorded.rfind("112@", 0), 0u) << recorded;
    std::string line = std::to_string(recorded_line(recorded));
    std::vector<std::string> lines = traced(trace_);
    expect_in_order(lines, {
        "package: " + package_size + " bytes; blocks: [1-9]\\d*",
        "free space in " + escaped(utf8_of(small)) + "\\\\: \\d+ bytes, for a package of " + package_size,
        "failure recorded at setup\\.cpp:" + line + ": 112 \\(.+\\)",
        "exit code 112",
    });
    // The prefix covers both "package file: ..." and "package file ... removed", but not the
    // "package: N bytes" line, which is expected here.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("package file", 0) == 0; }),
              0)
        << "a package file was made:\n" << dump(lines);
    EXPECT_FALSE(test_package_installed());
}

// Windows Installer reads a relative transform against the package's
// folder, the temporary one: a transform beside the user, in the current
// directory, is handed on by its full path; a folder or a missing file is
// left as given.
TEST_F(SetupTrace, ARelativeTransformInTheCurrentDirectoryIsHandedOnByItsFullPath)
{
    TemporaryDirectory here;
    ASSERT_TRUE(write_file(here.path() + L"\\site.mst", "a transform's place"));
    // A folder with a transform's name: the name exists in the current directory, yet it must be
    // treated like a missing file.
    ASSERT_TRUE(make_directories(here.path() + L"\\folder.mst"));
    // Five entries, the third of them empty. The empty one must survive as ";;" in what is handed
    // on, so that the list keeps its shape.
    ProgramRun run = setup_run(L"setup-test-package.exe", L" TRANSFORMS=site.mst;folder.mst;;missing.mst;@secure.mst NOTE=1",
                               trace_.c_str());
    run.working_directory = here.path();
    CompletedRun done = run_program(run, {}, 120000);
    // The exit code is left unchecked, since the list names transforms that are missing or not
    // real; the test is about what the installer is given.
    ASSERT_TRUE(done.ended) << done.failure;
    std::string site = escaped(utf8_of(here.path()) + "\\site.mst");
    std::vector<std::string> lines = traced(trace_);
    expect_in_order(lines, {
        "TRANSFORMS entry site\\.mst: the file in the current directory, " + site,
        "TRANSFORMS entry folder\\.mst: left as given \\(no such file in the current directory\\)",
        "TRANSFORMS entry missing\\.mst: left as given \\(no such file in the current directory\\)",
        "installer properties: TRANSFORMS=" + site + ";folder\\.mst;;missing\\.mst;@secure\\.mst NOTE=1",
        "installer command line: .* REINSTALLMODE=amus TRANSFORMS=" + site +
            ";folder\\.mst;;missing\\.mst;@secure\\.mst NOTE=1",
    });
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("entry @secure") != std::string::npos; }),
              0)
        << "a secure entry was looked at";
}

// Whether a line of the trace at `path` matches `pattern`, within `timeout_ms`.
bool trace_comes(const std::wstring& path, const std::string& pattern, DWORD timeout_ms)
{
    // The head is matched loosely because the trace is read while setup may still be writing it: a
    // line that is not complete yet does not match and is read again in the next round.
    std::regex wanted(".* setup: " + pattern);
    for (ULONGLONG end = GetTickCount64() + timeout_ms;; Sleep(100)) {
        for (const std::string& row : log_rows(path))
            if (std::regex_match(row, wanted))
                return true;
        // The deadline is looked at after the rows, so the trace is read at least once even with a
        // timeout of 0.
        if (GetTickCount64() >= end)
            return false;
    }
}

// The updater (the test fixture) starts setup with --wait-parent and lives
// until the test lets it end: the wait and its end are traced, then the install.
TEST_F(SetupTrace, TheWaitForTheParentIsTracedWithItsId)
{
    TemporaryDirectory word;
    std::wstring release = word.path() + L"\\release";
    ProgramRun run;
    run.application = test_directory() + L"\\updater.exe";
    run.command_line = quote_argument(run.application);
    // The variables are set on the updater, and setup, as its child, gets the trace path and the
    // temporary folder from there.
    run.set_environment = {{L"TMP", temp_.path()}, {L"TEMP", temp_.path()}, {L"BRACKMOOR_SETUP_TRACE", trace_},
                           {L"UPDATER_MODE", L"linger-until:" + release},
                           {L"UPDATER_CHILD", quote_argument(test_directory() + L"\\setup-test-package.exe") +
                                                  L" --wait-parent --quiet NOTE=waited"}};
    run.unset_environment = {L"QUILLMERE_AUTOUPDATE_INSTALLDIR"};
    RunningProgram parent;
    ASSERT_EQ(parent.start(run), 0u);
    std::string id = std::to_string(parent.pid());
    // The release file is written only after this line has come, which proves that setup was
    // already waiting while the parent was alive.
    ASSERT_TRUE(trace_comes(trace_, "waiting for parent process " + id + " to end", 60000)) << dump(traced(trace_));
    ASSERT_TRUE(write_file(release, "go"));
    DWORD code = 0;
    ASSERT_TRUE(parent.wait(30000, &code));
    // The test holds no handle to setup, which the updater started, so the exit line in the trace
    // is what tells that it has finished.
    ASSERT_TRUE(trace_comes(trace_, "exit code \\d+", 120000)) << dump(traced(trace_));
    // The package is decoded before the wait, while the parent still runs; the installer must
    // start only after the parent has ended.
    expect_in_order(traced(trace_), {
        "mode: install, quiet, --wait-parent",
        "package file: .*",
        "decoded in \\d+ ms",
        "waiting for parent process " + id + " to end",
        "parent process " + id + " has ended",
        "installer command line: .* NOTE=waited",
        "exit code 0",
    });
}

TEST_F(SetupTrace, TheValueOneWritesToTheTemporaryFolder)
{
    CompletedRun done = run_program(setup_run(L"setup-zip.exe", L"", L"1"), {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    std::vector<std::string> lines = traced(temp_.path() + L"\\BrackmoorVC-setup.log");
    expect_in_order(lines, {"command line: .*", "exit code 120"});
    // The log is the sole file left: the package file is gone, and the value 1 was not taken as a
    // file name in this folder.
    EXPECT_EQ(files_in(temp_.path()), std::vector<std::wstring>{L"BrackmoorVC-setup.log"});
}

// A value whose trace cannot be opened: the run is the same as without.
class UnwritableSetupTrace : public SetupTrace, public testing::WithParamInterface<const wchar_t*> {};

TEST_P(UnwritableSetupTrace, ChangesNothing)
{
    ASSERT_TRUE(make_directories(data_.path() + L"\\a folder"));
    std::wstring value = GetParam();
    // The parameters are fixed literals, while the directory is known only at run time, so %D
    // stands for it. Values without the mark, such as NUL, are passed unchanged.
    size_t mark = value.find(L"%D");
    if (mark != std::wstring::npos)
        value.replace(mark, 2, data_.path());
    CompletedRun done = run_program(setup_run(L"setup-zip.exe", L"", value.c_str()), {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    // The missing folder must not be created for the trace, nor a log put beside the existing one.
    EXPECT_EQ(files_in(data_.path()), std::vector<std::wstring>{L"a folder"});
    // Unlike the value 1, a path that fails to open must not lead to a log in the temporary
    // folder.
    EXPECT_TRUE(files_in(temp_.path()).empty());
}

// Names are matched to the values below by position, so both lists must be changed together: index
// 3 is NulDevice and L"NUL". GoogleTest does not accept spaces or backslashes in test names, so
// the values cannot serve as names themselves.
const char* const kUnwritableNames[] = {"MissingFolder", "AFolder", "AFolderWithBackslash", "NulDevice",
                                        "NoSuchPipe", "Empty"};
INSTANTIATE_TEST_SUITE_P(Values, UnwritableSetupTrace,
                         testing::Values(L"%D\\missing folder\\trace.log", L"%D\\a folder", L"%D\\a folder\\",
                                         L"NUL", L"\\\\.\\pipe\\brackmoor-no-such-pipe", L""),
                         [](const testing::TestParamInfo<const wchar_t*>& info) {
                             return std::string(kUnwritableNames[info.index]);
                         });

}  // namespace
