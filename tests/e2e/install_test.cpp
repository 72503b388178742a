// setup.exe around the test package, installing it with Wine's real
// msiexec: what it installs, what the properties carry into the package,
// the reinstall mode, the wait for the parent, --xzdec and the package
// file's name, and the faults a user's machine can have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process_list.h"
#include "programs.h"
#include "test_package.h"


namespace {

class Install : public testing::Test {
protected:
    void SetUp() override { remove_test_package(); }
    void TearDown() override { remove_test_package(); }

    // A run of `program` (setup-test-package.exe by default) with its own
    // temporary directory, so that what it leaves there can be seen.
    ProgramRun setup_run(const std::wstring& arguments, const std::wstring& program = L"")
    {
        ProgramRun run;
        run.application = program.empty() ? test_directory() + L"\\setup-test-package.exe" : program;
        run.command_line = quote_argument(run.application) + (arguments.empty() ? L"" : L" " + arguments);
        run.set_environment = {{L"TMP", temp_.path()}, {L"TEMP", temp_.path()}};
        run.unset_environment = {L"QUILLMERE_AUTOUPDATE_INSTALLDIR"};
        return run;
    }

    // updater.exe in `mode` starting setup-test-package.exe with `arguments`.
    ProgramRun updater_run(const wchar_t* mode, const std::wstring& arguments)
    {
        ProgramRun run;
        run.application = test_directory() + L"\\updater.exe";
        run.command_line = quote_argument(run.application);
        run.set_environment = {
            {L"TMP", temp_.path()},
            {L"TEMP", temp_.path()},
            {L"UPDATER_MODE", mode},
            {L"UPDATER_CHILD", quote_argument(test_directory() + L"\\setup-test-package.exe") + L" " + arguments}};
        return run;
    }

    TemporaryDirectory temp_;
};

TEST_F(Install, PlainRunInstallsThePackageAndRemovesThePackageFile)
{
    CompletedRun done = run_program(setup_run(L""), under_wow64() ? std::vector<const char*>{"Yes"}
                                                                  : std::vector<const char*>{},
                                    120000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    ASSERT_TRUE(test_package_installed());
    std::wstring directory = wide_of(recorded_value(L"InstallDir"));
    EXPECT_EQ(read_file(directory + L"readme.txt"), "Brackmoor test package: installed by setup.exe.\r\n");
    EXPECT_NE(read_file(directory + L"lib\\library.txt"), "<missing>");
    EXPECT_EQ(recorded_value(L"Note"), "none");
    EXPECT_TRUE(files_in(temp_.path()).empty()) << "the package file was left in the temporary directory";
}

TEST_F(Install, QuotedPropertiesWithBlanksReachThePackageAsOneValueEach)
{
    TemporaryDirectory target;
    std::wstring directory = target.path() + L"\\Two Words\\Brackmoor";
    CompletedRun done = run_program(
        setup_run(L"--quiet NOTE=\"a note with blanks\"   \"OTHER=\"x y z\"\" INSTALLDIR=\"" + directory + L"\""), {},
        120000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    // (Wine's msi folds runs of blanks inside a value, so single blanks here.)
    EXPECT_EQ(recorded_value(L"Note"), "a note with blanks");
    EXPECT_EQ(recorded_value(L"Other"), "x y z");
    EXPECT_EQ(read_file(directory + L"\\readme.txt"), "Brackmoor test package: installed by setup.exe.\r\n");
    remove_test_package();
}

TEST_F(Install, UpdateModeHandsTheDirectoryToThePackage)
{
    ProgramRun run = setup_run(L"");
    run.unset_environment.clear();
    run.set_environment.push_back({L"QUILLMERE_AUTOUPDATE_INSTALLDIR", L"C:\\Updater Dir\\Brackmoor VC"});
    CompletedRun done = run_program(run, {}, 120000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    EXPECT_EQ(recorded_value(L"UpdaterDir"), "C:\\Updater Dir\\Brackmoor VC");

    remove_test_package();
    done = run_program(setup_run(L"--allow-elevation \"C:\\Other Dir\""), {}, 120000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    EXPECT_EQ(recorded_value(L"UpdaterDir"), "C:\\Other Dir");
}

// The installation's own outcome: a quiet run ends with msiexec's exit
// code, a run that is not quiet with 0 as before (msiexec has told the
// user itself). /qn keeps msiexec from showing anything in both.
struct OutcomeCase {
    const char* name;
    const wchar_t* arguments;
    DWORD exit_code;
    bool installs;
    bool log;  // with "/l*v install.log" after the arguments, in a working directory of its own
};

// How the case reads in test listings and failures.
void PrintTo(const OutcomeCase& c, std::ostream* os)
{
    *os << c.name;
}

class InstallerOutcome : public Install, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(InstallerOutcome, IsTheExitCodeOfAQuietRunOnly)
{
    const OutcomeCase& c = GetParam();
    bool asks = under_wow64() && wcsncmp(c.arguments, L"--quiet", 7) != 0;
    TemporaryDirectory work;
    ProgramRun run = setup_run(std::wstring(c.arguments) + (c.log ? L" /l*v install.log" : L""));
    run.working_directory = work.path();
    CompletedRun done = run_program(run, asks ? std::vector<const char*>{"Yes"} : std::vector<const char*>{}, 120000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_TRUE(done.boxes.size() == (asks ? 1u : 0u)) << "no error report: setup's own steps succeeded";
    EXPECT_EQ(done.exit_code, c.exit_code);
    EXPECT_EQ(test_package_installed(), c.installs);
    EXPECT_TRUE(files_in(temp_.path()).empty()) << "the package file was left in the temporary directory";
    if (c.log) {
        EXPECT_NE(read_file(work.path() + L"\\install.log"), "<missing>") << "the pass-through text reaches msiexec";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, InstallerOutcome,
    testing::Values(OutcomeCase{"QuietSuccess", L"--quiet /qn NOTE=quiet", 0, true, false},
                    OutcomeCase{"QuietSuccessWithALog", L"--quiet /qn NOTE=logged", 0, true, true},
                    OutcomeCase{"QuietLaunchConditionFails", L"--quiet /qn REFUSE=1", ERROR_INSTALL_FAILURE, false,
                                false},
                    OutcomeCase{"QuietCancelled", L"--quiet /qn CANCEL=1", ERROR_INSTALL_USEREXIT, false, false},
                    OutcomeCase{"QuietFailureWithALog", L"--quiet /qn REFUSE=1", ERROR_INSTALL_FAILURE, false, true},
                    OutcomeCase{"NotQuietLaunchConditionFails", L"/qn REFUSE=1", 0, false, false},
                    OutcomeCase{"NotQuietCancelled", L"/qn CANCEL=1", 0, false, false}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// The installer's command line, "<system>\msiexec.exe" and its parameters,
// has at most 32,767 characters with its NUL. A property that makes it one
// character longer is refused before msiexec starts; one that just fits
// arrives whole.
TEST_F(Install, AnInstallerLineOverTheLimitIsRefusedAndOneThatFitsArrivesWhole)
{
    std::wstring installer = L"\"" + system_program(L"msiexec.exe") + L"\"";
    std::wstring fixed = L"/i \"" + temp_.path() + L"\\setup-test-package.msi\" REINSTALLMODE=amus NOTE=";
    size_t fitting = 32767 - 1 - (installer.size() + 1 + fixed.size());
    for (size_t extra : {1u, 0u}) {
        std::string note(fitting + extra, 'n');
        note.front() = 'a';
        note.back() = 'z';
        CompletedRun done = run_program(setup_run(L"--quiet NOTE=" + wide_of(note)), {}, 120000);
        ASSERT_TRUE(done.ended) << done.failure;
        EXPECT_TRUE(files_in(temp_.path()).empty()) << "the package file was left in the temporary directory";
        if (extra == 1) {
            EXPECT_EQ(done.exit_code, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
            EXPECT_FALSE(test_package_installed());
        } else {
            EXPECT_EQ(done.exit_code, 0u);
            std::string arrived = recorded_value(L"Note");
            EXPECT_EQ(arrived.size(), note.size());
            EXPECT_TRUE(arrived == note) << "the value was changed on its way";
        }
    }
}

TEST_F(Install, SecondRunRestoresAChangedFile)
{
    CompletedRun done = run_program(setup_run(L"--quiet"), {}, 120000);
    ASSERT_TRUE(done.ended) << done.failure;
    std::wstring readme = wide_of(recorded_value(L"InstallDir")) + L"readme.txt";
    ASSERT_TRUE(write_file(readme, "changed by the user"));
    done = run_program(setup_run(L"--quiet REINSTALL=ALL"), {}, 120000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    EXPECT_EQ(read_file(readme), "Brackmoor test package: installed by setup.exe.\r\n");
}

TEST_F(Install, WaitParentInstallsOnlyAfterTheParentHasEnded)
{
    // The parent lives until the test lets it end.
    TemporaryDirectory word;
    std::wstring release = word.path() + L"\\release";
    ProgramRun run = updater_run((L"linger-until:" + release).c_str(), L"--wait-parent --quiet NOTE=waited");
    RunningProgram parent;
    ASSERT_EQ(parent.start(run), 0u);
    // While the parent lives, the package waits decoded and locked: its
    // file appears, and a while later nothing has been installed yet.
    for (int i = 0; i < 600 && files_in(temp_.path()).empty(); ++i)
        Sleep(100);
    ASSERT_EQ(files_in(temp_.path()).size(), 1u) << "no package file was decoded";
    Sleep(1500);
    DWORD code = 0;
    ASSERT_FALSE(parent.wait(0, &code)) << "the parent ended before the test let it";
    EXPECT_FALSE(test_package_installed()) << "installed while the parent was still running";
    EXPECT_EQ(files_in(temp_.path()).size(), 1u) << "the decoded package file should be waiting";
    unique_hfile word_file(CreateFileW(release.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(word_file) << GetLastError();
    word_file.reset();
    ASSERT_TRUE(parent.wait(30000, &code));
    EXPECT_EQ(code, 78u);
    for (int i = 0; i < 600 && !(test_package_installed() && files_in(temp_.path()).empty()); ++i)
        Sleep(100);
    EXPECT_EQ(recorded_value(L"Note"), "waited");
    EXPECT_TRUE(files_in(temp_.path()).empty());
}

TEST_F(Install, WaitParentWithoutAParentInstallsAtOnce)
{
    ProgramRun run = updater_run(L"exit-first", L"--wait-parent --quiet NOTE=alone");
    RunningProgram parent;
    ASSERT_EQ(parent.start(run), 0u);
    DWORD thread_id = 0;
    ASSERT_TRUE(parent.wait(30000, &thread_id));
    parent.forget_process();
    unique_handle thread(OpenThread(THREAD_SUSPEND_RESUME | SYNCHRONIZE, FALSE, thread_id));
    ASSERT_TRUE(thread);
    ResumeThread(thread.get());
    ASSERT_EQ(WaitForSingleObject(thread.get(), 120000), WAIT_OBJECT_0) << "the setup waited for a parent that is gone";
    EXPECT_EQ(recorded_value(L"Note"), "alone");
}

TEST_F(Install, WaitParentDoesNotWaitForALaterProcessThatGotTheParentsId)
{
    ProgramRun run = updater_run(L"exit-first", L"--wait-parent --quiet NOTE=not-waited");
    RunningProgram parent;
    ASSERT_EQ(parent.start(run), 0u);
    DWORD parent_id = parent.pid(), thread_id = 0;
    ASSERT_TRUE(parent.wait(30000, &thread_id));
    parent.forget_process();
    // The parent's id goes to a process started after the setup, which
    // lives on for two minutes.
    ProgramRun later;
    later.application = test_directory() + L"\\updater.exe";
    later.command_line = quote_argument(later.application);
    later.set_environment = {{L"UPDATER_MODE", L"linger:120000"},
                             {L"UPDATER_CHILD", quote_argument(system_program(L"cmd.exe")) + L" /c exit"}};
    RunningProgram stranger;
    ASSERT_EQ(start_with_reused_id(parent_id, later, &stranger), 0u) << "the parent's id did not come round";
    unique_handle thread(OpenThread(THREAD_SUSPEND_RESUME | SYNCHRONIZE, FALSE, thread_id));
    ASSERT_TRUE(thread);
    ResumeThread(thread.get());
    ASSERT_EQ(WaitForSingleObject(thread.get(), 60000), WAIT_OBJECT_0) << "the setup waited for the later process";
    EXPECT_EQ(recorded_value(L"Note"), "not-waited");
    DWORD code = 0;
    EXPECT_FALSE(stranger.wait(0, &code)) << "the later process was ended";
}

TEST_F(Install, XzdecLeavesThePackageInTheCurrentDirectoryAndInstallsNothing)
{
    TemporaryDirectory work;
    std::wstring program = copy_program(L"setup-test-package.exe", work.path(), L"setup.exe");
    ProgramRun run = setup_run(L"--xzdec", program);
    run.working_directory = work.path();
    CompletedRun done = run_program(run, {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    // Wine does not keep FILE_ATTRIBUTE_TEMPORARY, so only the content is checked.
    EXPECT_TRUE(read_file(work.path() + L"\\setup.msi") == read_file(test_directory() + L"\\test-package.msi"));
    EXPECT_FALSE(test_package_installed());
    EXPECT_TRUE(files_in(temp_.path()).empty());
}

TEST_F(Install, TakenOrUnfitNamesGiveAGeneratedName)
{
    struct Case {
        const wchar_t* program;
        bool existing;  // a setup.msi is there already
    };
    for (const Case& c : {Case{L"setup.exe", true}, Case{L"a.ex", false}}) {
        TemporaryDirectory work;
        std::wstring program = copy_program(L"setup-test-package.exe", work.path(), c.program);
        if (c.existing) {
            ASSERT_TRUE(write_file(work.path() + L"\\setup.msi", "keep me"));
        }
        ProgramRun run = setup_run(L"--xzdec", program);
        run.working_directory = work.path();
        CompletedRun done = run_program(run, {}, 60000);
        ASSERT_TRUE(done.ended) << done.failure;
        EXPECT_EQ(done.exit_code, 0u);
        if (c.existing) {
            EXPECT_EQ(read_file(work.path() + L"\\setup.msi"), "keep me");
        }
        std::wstring generated;
        for (const std::wstring& name : files_in(work.path()))
            if (_wcsnicmp(name.c_str(), L"msi", 3) == 0 && name.size() > 4 &&
                _wcsicmp(name.c_str() + name.size() - 4, L".tmp") == 0)
                generated = name;
        ASSERT_FALSE(generated.empty()) << utf8_of(c.program) << ": no generated name";
        EXPECT_TRUE(read_file(work.path() + L"\\" + generated) ==
                    read_file(test_directory() + L"\\test-package.msi"));
    }
}

TEST_F(Install, TemporaryDirectoryLongerThanAPathIsRefusedAndInstallsNothing)
{
    ProgramRun run = setup_run(L"--quiet");
    std::wstring long_path = L"C:\\" + std::wstring(270, L'x');
    run.set_environment = {{L"TMP", long_path}, {L"TEMP", long_path}};
    CompletedRun done = run_program(run, {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    // Windows reports the length it would need, which setup turns into 8;
    // Wine's GetTempPathA refuses such a directory itself with 206.
    EXPECT_TRUE(done.exit_code == ERROR_NOT_ENOUGH_MEMORY || done.exit_code == ERROR_FILENAME_EXCED_RANGE)
        << done.exit_code;
    EXPECT_FALSE(test_package_installed());
}

TEST_F(Install, PlantedMsiexecBesideTheSetupNeverRuns)
{
    TemporaryDirectory download;
    std::wstring program = copy_program(L"setup-test-package.exe", download.path(), L"setup.exe");
    // A program that leaves a trace when it runs, as msiexec.exe in the folder.
    ASSERT_FALSE(copy_program(L"setup-probe.exe", download.path(), L"msiexec.exe").empty());
    std::wstring trace = download.path() + L"\\planted-msiexec-ran.txt";
    ProgramRun run = setup_run(L"--quiet", program);
    run.working_directory = download.path();
    run.set_environment.push_back({L"SETUP_PROBE_OUTPUT", trace});
    CompletedRun done = run_program(run, {}, 120000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    EXPECT_EQ(GetFileAttributesW(trace.c_str()), INVALID_FILE_ATTRIBUTES) << "the planted msiexec.exe ran";
    EXPECT_TRUE(test_package_installed()) << "the system's msiexec did not install";
}

// A package file that outlives its run: setup ended while it unpacks (as
// by Task Manager or a logoff) leaves its partial package in TEMP. The
// next run of that name, which finds the file held by no process, removes
// it and installs.
TEST_F(Install, APackageFileLeftByAnEndedRunIsRemovedByTheNextRunOfItsName)
{
    TemporaryDirectory first, second;
    // Both setup.exe: the slow setup first, which is ended while it shows
    // its unpacking window, then the test package's setup.
    std::wstring slow = copy_program(L"setup-slow.exe", first.path(), L"setup.exe");
    std::wstring installing = copy_program(L"setup-test-package.exe", second.path(), L"setup.exe");
    ASSERT_FALSE(slow.empty() || installing.empty());
    RunningProgram ended;
    ASSERT_EQ(ended.start(setup_run(L"", slow)), 0u);
    if (under_wow64()) {
        MessageBoxSeen question;
        ASSERT_EQ(answer_message_box(ended.pid(), "Yes", 20000, &question), 0);
    }
    ProgressWindowSeen window;
    ASSERT_EQ(read_progress_window(ended.pid(), 20000, &window), 0) << "no unpacking window";
    ASSERT_TRUE(TerminateProcess(ended.process(), 1));
    DWORD code = 0;
    ASSERT_TRUE(ended.wait(30000, &code));
    ASSERT_EQ(files_in(temp_.path()), std::vector<std::wstring>{L"setup.msi"}) << "the ended run left no package";

    CompletedRun done = run_program(setup_run(L"--quiet /qn NOTE=after", installing), {}, 120000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    EXPECT_EQ(recorded_value(L"Note"), "after");
    EXPECT_TRUE(files_in(temp_.path()).empty()) << "the package file of the ended run is still there";
}

// A file of the package's name that another process holds open (a
// scanner, a viewer, a run of an older setup) is not stale: it is left as
// it is, and the run takes a generated name.
TEST_F(Install, AFileOfThePackagesNameThatIsHeldOpenIsLeftAlone)
{
    std::wstring held = temp_.path() + L"\\setup-test-package.msi";
    ASSERT_TRUE(write_file(held, "held by another process"));
    unique_hfile holder(CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder.valid()) << GetLastError();
    CompletedRun done = run_program(setup_run(L"--quiet /qn NOTE=beside"), {}, 120000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    EXPECT_EQ(recorded_value(L"Note"), "beside");
    holder.reset();
    EXPECT_EQ(read_file(held), "held by another process");
    EXPECT_EQ(files_in(temp_.path()), std::vector<std::wstring>{L"setup-test-package.msi"});
}

// Two runs of one name at once: the first holds its package while it waits
// for its parent; the second installs meanwhile under a generated name,
// and the first then installs its own package, untouched.
TEST_F(Install, TwoRunsOfOneNameAtOnceBothInstall)
{
    RunningProgram parent;
    ASSERT_EQ(parent.start(updater_run(L"linger:600000", L"--wait-parent --quiet /qn NOTE=first")), 0u);
    std::wstring first_package = temp_.path() + L"\\setup-test-package.msi";
    for (int i = 0; i < 600 && GetFileAttributesW(first_package.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(100);
    ASSERT_NE(GetFileAttributesW(first_package.c_str()), INVALID_FILE_ATTRIBUTES) << "the first run wrote nothing";

    CompletedRun second = run_program(setup_run(L"--quiet /qn NOTE=second"), {}, 120000);
    ASSERT_TRUE(second.ended) << second.failure;
    EXPECT_EQ(second.exit_code, 0u);
    EXPECT_EQ(recorded_value(L"Note"), "second");
    EXPECT_EQ(files_in(temp_.path()), std::vector<std::wstring>{L"setup-test-package.msi"})
        << "the second run touched the first one's package, or left its own";

    // The parent goes: the first run installs its package.
    ASSERT_TRUE(TerminateProcess(parent.process(), 0));
    for (int i = 0; i < 1200 && !(recorded_value(L"Note") == "first" && files_in(temp_.path()).empty()); ++i)
        Sleep(100);
    EXPECT_EQ(recorded_value(L"Note"), "first");
    EXPECT_TRUE(files_in(temp_.path()).empty());
}

// A scanner often holds a package file for a moment after the installer
// has read it: setup's delete is refused, and tried again until the file
// is free.
TEST_F(Install, APackageFileHeldForAMomentAfterTheInstallerIsStillDeleted)
{
    // The package's HOLD action keeps msiexec at its start until the test
    // holds the file, however fast or slow the machine.
    std::wstring hold = L"brackmoor-install-hold-" + std::to_wstring(GetCurrentProcessId());
    unique_handle held(CreateEventW(nullptr, TRUE, FALSE, (hold + L"-held").c_str()));
    unique_handle go(CreateEventW(nullptr, TRUE, FALSE, (hold + L"-go").c_str()));
    ASSERT_TRUE(held && go) << GetLastError();
    RunningProgram setup;
    ASSERT_EQ(setup.start(setup_run(L"--quiet /qn NOTE=scanned HOLD=" + hold)), 0u);
    HANDLE either[] = {held.get(), setup.process()};
    ASSERT_EQ(WaitForMultipleObjects(2, either, FALSE, 120000), WAIT_OBJECT_0) << "the installation did not start";
    DWORD installer = child_process(setup.pid(), L"msiexec.exe");
    ASSERT_NE(installer, 0u) << "msiexec is not setup's child";
    unique_handle installer_process(OpenProcess(SYNCHRONIZE, FALSE, installer));
    ASSERT_TRUE(installer_process);
    // setup closed the file before it started msiexec; held as a scanner
    // holds it, without delete sharing.
    std::wstring package = temp_.path() + L"\\setup-test-package.msi";
    unique_hfile scanner(CreateFileW(package.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(scanner.valid()) << GetLastError();
    ASSERT_TRUE(SetEvent(go.get()));
    ASSERT_EQ(WaitForSingleObject(installer_process.get(), 120000), WAIT_OBJECT_0);
    // setup's first delete comes right after msiexec's end and is refused;
    // the file is let go well within the two seconds setup tries for.
    Sleep(500);
    scanner.reset();
    DWORD code = 1;
    ASSERT_TRUE(setup.wait(30000, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(recorded_value(L"Note"), "scanned");
    EXPECT_TRUE(files_in(temp_.path()).empty()) << "the package file held for a moment was left";
}

// A temporary directory on a small file system that fills up while the
// package is written (the test command mounts one when it runs as root).
TEST_F(Install, FullDiskReportsTheWriteErrorAndDeletesThePartialFile)
{
    wchar_t unix_path[MAX_PATH + 1] = {};
    if (GetEnvironmentVariableW(L"BRACKMOOR_SMALL_FS", unix_path, MAX_PATH + 1) == 0)
        GTEST_SKIP() << "no small file system (BRACKMOOR_SMALL_FS) for this run";
    // A folder of its own there: other tests fill the file system too.
    std::wstring full = linux_path_in_wine(unix_path) + L"\\install-full-disk";
    ASSERT_TRUE(CreateDirectoryW(full.c_str(), nullptr)) << GetLastError();
    // Bytes after the stream: no index gives the size before writing.
    ProgramRun run = setup_run(L"--xzdec", test_directory() + L"\\setup-trailing.exe");
    run.working_directory = full;
    CompletedRun done = run_program(run, {"OK"}, 60000);
    std::vector<std::wstring> left = files_in(full);
    RemoveDirectoryW(full.c_str());
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    ASSERT_EQ(done.boxes.size(), 1u);
    EXPECT_NE(done.boxes[0].text.find("error " + std::to_string(ERROR_DISK_FULL) + " in file setup.cpp"),
              std::string::npos)
        << done.boxes[0].text;
    EXPECT_TRUE(left.empty()) << "the partial package file was left";
}

}  // namespace

namespace {

struct BrokenCase {
    const wchar_t* program;
    DWORD code;
};

// How the case reads in test listings and failures.
void PrintTo(const BrokenCase& c, std::ostream* os)
{
    *os << utf8_of(c.program);
}

class BrokenPayload : public Install, public testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenPayload, InstallsNothingAndLeavesNoPackageFile)
{
    CompletedRun done = run_program(setup_run(L"--quiet", test_directory() + L"\\" + GetParam().program), {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, GetParam().code);
    EXPECT_FALSE(test_package_installed());
    EXPECT_TRUE(files_in(temp_.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Programs, BrokenPayload,
                         testing::Values(BrokenCase{L"setup.exe", ERROR_RESOURCE_TYPE_NOT_FOUND},
                                         BrokenCase{L"setup-empty-payload.exe", ERROR_INVALID_DATA},
                                         BrokenCase{L"setup-not-xz.exe", ERROR_WRITE_FAULT},
                                         BrokenCase{L"setup-bspatch.exe", ERROR_CALL_NOT_IMPLEMENTED}),
                         [](const testing::TestParamInfo<BrokenCase>& info) {
                             std::wstring name = info.param.program;
                             std::string out;
                             for (wchar_t c : name.substr(0, name.size() - 4))
                                 out += iswalnum(c) ? static_cast<char>(c) : '_';
                             return out;
                         });

TEST_F(Install, BytesAfterTheStreamStillInstall)
{
    CompletedRun done = run_program(setup_run(L"--quiet", test_directory() + L"\\setup-trailing.exe"), {}, 120000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    EXPECT_TRUE(test_package_installed());
    EXPECT_TRUE(files_in(temp_.path()).empty());
}

}  // namespace
