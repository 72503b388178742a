// The unpacking window, read from the screen by msgbox-driver while setup
// runs: a run that decodes for longer than about a second shows it with
// what is being installed (the version block's description), its text, a
// bar part of the way and Cancel; Cancel, the close box and Esc stop the
// unpacking, remove the package file and end the run with 1602 without a
// report; the window is gone
// before the error report; a quiet run, an --xzdec run and a quick run never
// show it, and the first two never load the window's common controls
// (comctl32: under Wine, loading it starts the desktop process, which the
// run would wait for). setup-slow carries a payload that takes some seconds to decode,
// of a kind that is refused afterwards.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <ostream>
#include <string>
#include <vector>

#include "programs.h"

namespace {

const std::string kText = "Preparing the installation\xE2\x80\xA6";

bool under_wow64()
{
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// Whether the running process `pid` has the DLL `name` loaded.
bool has_module(DWORD pid, const wchar_t* name)
{
    unique_hfile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, pid));
    if (!snapshot)
        return false;
    MODULEENTRY32W module{};
    module.dwSize = sizeof module;
    for (BOOL more = Module32FirstW(snapshot.get(), &module); more; more = Module32NextW(snapshot.get(), &module))
        if (_wcsicmp(module.szModule, name) == 0)
            return true;
    return false;
}

// Whether `running` loads the DLL `name` within `timeout_ms`, or before it ends.
bool loads_module(const RunningProgram& running, const wchar_t* name, DWORD timeout_ms)
{
    const ULONGLONG start = GetTickCount64();
    do {
        if (has_module(running.pid(), name))
            return true;
    } while (WaitForSingleObject(running.process(), 100) == WAIT_TIMEOUT && GetTickCount64() - start < timeout_ms);
    return false;
}

// Starts `program` of the test folder with `arguments`, in `directory` and
// with it as the temporary directory.
DWORD start_setup(RunningProgram* running, const wchar_t* program, const wchar_t* arguments,
                  const std::wstring& directory)
{
    ProgramRun run;
    run.application = test_directory() + L"\\" + program;
    run.command_line = quote_argument(run.application) + L" " + arguments;
    run.working_directory = directory;
    run.set_environment = {{L"TMP", directory}, {L"TEMP", directory}};
    return running->start(run);
}

// The 32-bit setup asks first whether it should go on under 64-bit Windows.
void answer_wow64_question(const RunningProgram& running, const wchar_t* arguments)
{
    if (!under_wow64() || wcsstr(arguments, L"--") != nullptr)
        return;
    MessageBoxSeen question;
    ASSERT_EQ(answer_message_box(running.pid(), "Yes", 20000, &question), 0);
}

TEST(Progress, ALongUnpackingShowsTheWindowUntilTheErrorReport)
{
    TemporaryDirectory work;
    RunningProgram running;
    ASSERT_EQ(start_setup(&running, L"setup-slow.exe", L"", work.path()), 0u);
    answer_wow64_question(running, L"");

    ProgressWindowSeen window;
    ASSERT_EQ(read_progress_window(running.pid(), 20000, &window), 0) << "no progress window";
    EXPECT_EQ(window.pid, running.pid());
    EXPECT_EQ(window.caption, "Brackmoor Setup") << "not the version block's description";
    EXPECT_EQ(window.text, kText);
    EXPECT_EQ(window.button, "Cancel");
    EXPECT_EQ(window.limit, 1000);
    // Shown after a second of decoding, and before decoding is over.
    EXPECT_GT(window.position, 0);
    EXPECT_LT(window.position, 1000);
    EXPECT_GT(window.window.right - window.window.left, 0);
    EXPECT_TRUE(has_module(running.pid(), L"comctl32.dll")) << "the window's controls without comctl32";

    MessageBoxSeen report;
    ASSERT_EQ(answer_message_box(running.pid(), "none", 30000, &report), 0) << "no error report";
    EXPECT_NE(report.text.find(std::to_string(ERROR_CALL_NOT_IMPLEMENTED)), std::string::npos) << report.text;
    ProgressWindowSeen after;
    EXPECT_EQ(read_progress_window(running.pid(), 0, &after), 2) << "the window is still there with the report";
    ASSERT_EQ(answer_message_box(running.pid(), "OK", 5000, &report), 0);
    DWORD exit_code = 1;
    ASSERT_TRUE(running.wait(30000, &exit_code));
    EXPECT_EQ(exit_code, 0u);
    EXPECT_TRUE(files_in(work.path()).empty()) << "the package file was left behind";
}

struct CancelCase {
    const char* name;
    const char* press;  // how msgbox-driver cancels the window
};

void PrintTo(const CancelCase& c, std::ostream* out)
{
    *out << c.name;
}

class CancelUnpacking : public testing::TestWithParam<CancelCase> {};

// setup-slow's payload is one block: each press comes during its last block.
TEST_P(CancelUnpacking, RemovesThePackageFileAndEndsWith1602WithoutAReport)
{
    const CancelCase& c = GetParam();
    TemporaryDirectory work;
    RunningProgram running;
    ASSERT_EQ(start_setup(&running, L"setup-slow.exe", L"", work.path()), 0u);
    answer_wow64_question(running, L"");

    ProgressWindowSeen window;
    ASSERT_EQ(press_progress_window(running.pid(), c.press, 20000, &window), 0) << "the window stayed";
    EXPECT_EQ(window.pressed, c.press);
    // A report would hold the run open: it ends on its own, with msiexec's code for a user's cancel.
    DWORD exit_code = 0;
    ASSERT_TRUE(running.wait(30000, &exit_code)) << "setup did not end after Cancel";
    EXPECT_EQ(exit_code, static_cast<DWORD>(ERROR_INSTALL_USEREXIT));
    EXPECT_TRUE(files_in(work.path()).empty()) << "the partial package file was left behind";
}

const CancelCase kCancelCases[] = {
    {"CancelButton", "cancel"},
    {"CloseBox", "close"},
    {"Escape", "escape"},
    {"CancelTwice", "twice"},
    {"BeforeTheWindowIsShown", "early"},
};
INSTANTIATE_TEST_SUITE_P(Presses, CancelUnpacking, testing::ValuesIn(kCancelCases),
                         [](const testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

struct Quiet {
    const char* name;
    const wchar_t* program;
    const wchar_t* arguments;
    bool report;         // the run ends with the error report (a box, which may load comctl32)
    DWORD exit_code;
};

void PrintTo(const Quiet& c, std::ostream* out)
{
    *out << utf8_of(c.program) << " " << utf8_of(c.arguments);
}

class WindowNotShown : public testing::TestWithParam<Quiet> {};

TEST_P(WindowNotShown, DuringTheWholeRun)
{
    const Quiet& c = GetParam();
    TemporaryDirectory work;
    RunningProgram running;
    ASSERT_EQ(start_setup(&running, c.program, c.arguments, work.path()), 0u);
    answer_wow64_question(running, c.arguments);
    // Past the second after which a window would show.
    if (!c.report) {
        EXPECT_FALSE(loads_module(running, L"comctl32.dll", 3000)) << "comctl32 loaded without a window";
    }
    // Longer than the slow payload takes to decode: the run is over, or
    // waits in its error report, before the driver gives up.
    ProgressWindowSeen window;
    EXPECT_EQ(read_progress_window(running.pid(), 8000, &window), 2) << "a progress window: " << window.caption;
    if (c.report) {
        MessageBoxSeen report;
        ASSERT_EQ(answer_message_box(running.pid(), "OK", 30000, &report), 0);
    }
    DWORD exit_code = 1;
    ASSERT_TRUE(running.wait(60000, &exit_code));
    EXPECT_EQ(exit_code, c.exit_code);
}

const Quiet kQuiet[] = {
    {"QuietRun", L"setup-slow.exe", L"--quiet", false, ERROR_CALL_NOT_IMPLEMENTED},
    {"XzdecRun", L"setup-slow.exe", L"--xzdec", false, 0},
    {"QuickRun", L"setup-bspatch.exe", L"", true, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, WindowNotShown, testing::ValuesIn(kQuiet),
                         [](const testing::TestParamInfo<Quiet>& info) { return std::string(info.param.name); });

}  // namespace
