// The end of a failed setup run, as a user meets it: the error report, the
// quiet exit code, the title from the program's name, the WOW64 question of
// the 32-bit build and the updater hand-shake. The setup built here has no
// payload, so every run fails at the payload lookup (code 1813).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "case_names.h"
#include "programs.h"

namespace {

constexpr DWORD kNoPayload = ERROR_RESOURCE_TYPE_NOT_FOUND;  // 1813
const char kWow64Question[] =
    "The version of this file is x86 (32-bit) and the version of Windows you're running is x64 (64-bit). "
    "It is recommended to install the x64 (64-bit) version of the program.\n\nContinue anyway?";

std::string system_text(DWORD code)
{
    char* text = nullptr;
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code,
                        LANG_USER_DEFAULT, reinterpret_cast<LPSTR>(&text), 0, nullptr))
        return "<no system text>";
    std::string copy = text;
    LocalFree(text);
    return copy;
}

// Line in setup.cpp of the first recording call after the first line that
// holds `marker`: the call site the report must name.
int recording_line_after(const char* marker)
{
    std::ifstream file(utf8_of(linux_path_in_wine(wide_of(BRACKMOOR_SOURCE_DIR "/setup/setup.cpp"))));
    std::string row;
    bool seen = false;
    for (int line = 1; std::getline(file, row); ++line) {
        if (!seen && row.find(marker) != std::string::npos)
            seen = true;
        else if (seen && row.find("RECORD(") != std::string::npos)
            return line;
    }
    return -1;
}

std::string expected_report(const std::string& title)
{
    std::ostringstream text;
    text << title << " has encountered error " << kNoPayload << " in file setup.cpp at line "
         << recording_line_after("FindResourceA(") << ":\r\n\r\n"
         << system_text(kNoPayload);
    return text.str();
}

ProgramRun setup_run(const std::wstring& program, const std::wstring& arguments)
{
    ProgramRun run;
    run.application = program;
    run.command_line = quote_argument(program) + (arguments.empty() ? L"" : L" " + arguments);
    run.unset_environment = {L"QUILLMERE_AUTOUPDATE_INSTALLDIR"};
    return run;
}

std::wstring built_setup()
{
    return test_directory() + L"\\setup.exe";
}

// The boxes a run that is not quiet shows before its report: the question
// of a 32-bit setup under WOW64, answered Yes.
std::vector<const char*> answers_up_to_report()
{
    if (under_wow64())
        return {"Yes", "OK"};
    return {"OK"};
}

void expect_report(const MessageBoxSeen& box, const std::string& title)
{
    EXPECT_EQ(box.caption, title);
    EXPECT_EQ(box.text, expected_report(title));
    EXPECT_EQ(box.icon, "error");
    EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});
}

TEST(ErrorReport, FailedRunShowsOneBoxAndExitsWithZero)
{
    ASSERT_GT(recording_line_after("FindResourceA("), 0);
    CompletedRun done = run_program(setup_run(built_setup(), L"A=1"), answers_up_to_report());
    ASSERT_TRUE(done.ended) << done.failure;
    expect_report(done.boxes.back(), "setup");
    EXPECT_EQ(done.exit_code, 0u);
}

TEST(ErrorReport, QuietRunShowsNothingAndExitsWithTheCode)
{
    CompletedRun done = run_program(setup_run(built_setup(), L"--quiet A=1"), {});
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, kNoPayload);
}

// The system's text for `code` as it is, inserts unfilled.
std::string system_text_as_it_is(DWORD code)
{
    char* text = nullptr;
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                        nullptr, code, LANG_USER_DEFAULT, reinterpret_cast<LPSTR>(&text), 0, nullptr))
        return "<no system text>";
    std::string copy = text;
    LocalFree(text);
    return copy;
}

// A failure's code and what the report shows for it, through setup-probe,
// which records the code and ends as setup does (the real setup meets no
// such code on its way).
struct CodeCase {
    const char* name;
    DWORD code;
    bool box;  // false: the system has no text, so no report
};

// How the case reads in test listings and failures.
void PrintTo(const CodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReportOfACode : public testing::TestWithParam<CodeCase> {};

TEST_P(ReportOfACode, ShowsTheSystemTextAsItIsOrNothingWithoutOne)
{
    const CodeCase& c = GetParam();
    ProgramRun run = setup_run(test_directory() + L"\\setup-probe.exe", L"A=1");
    TemporaryDirectory temp;
    run.set_environment = {{L"SETUP_PROBE_REPORT", std::to_wstring(c.code)},
                           {L"SETUP_PROBE_OUTPUT", temp.path() + L"\\probe.txt"}};
    CompletedRun done = run_program(run, c.box ? std::vector<const char*>{"OK"} : std::vector<const char*>{});
    ASSERT_TRUE(done.ended) << done.failure;
    if (!c.box) {
        EXPECT_EQ(done.exit_code, c.code);
        return;
    }
    EXPECT_EQ(done.exit_code, 0u);
    const MessageBoxSeen& box = done.boxes[0];
    EXPECT_EQ(box.caption, "setup-probe");
    // The probe has no string table of its own: the report is the bare
    // system text, as setup shows it when its format cannot be had.
    EXPECT_EQ(box.text, system_text_as_it_is(c.code));
    EXPECT_EQ(box.icon, "error");
}

INSTANTIATE_TEST_SUITE_P(Codes, ReportOfACode,
                         testing::Values(CodeCase{"TextWithAnInsert", ERROR_BAD_EXE_FORMAT, true},
                                         CodeCase{"PlainText", ERROR_ACCESS_DENIED, true},
                                         CodeCase{"NoText", 0x2000ABCDu, false}),
                         [](const testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

TEST(ReportOfACode, TheTextOfTheInsertCaseHasItsInsert)
{
    EXPECT_NE(system_text_as_it_is(ERROR_BAD_EXE_FORMAT).find("%1"), std::string::npos)
        << "193 no longer tests a text with an insert";
}

struct NameCase {
    const wchar_t* file;
    const char* title;
};

// How the case reads in test listings and failures.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << utf8_of(c.file);
}

class ProgramName : public testing::TestWithParam<NameCase> {};

TEST_P(ProgramName, GivesTheTitleOfCaptionAndReport)
{
    TemporaryDirectory temp;
    std::wstring program = copy_program(L"setup.exe", temp.path(), GetParam().file);
    ASSERT_FALSE(program.empty());
    CompletedRun done = run_program(setup_run(program, L"--xzdec"), {"OK"});
    ASSERT_TRUE(done.ended) << done.failure;
    expect_report(done.boxes.back(), GetParam().title);
    EXPECT_EQ(done.exit_code, 0u);
}

INSTANTIATE_TEST_SUITE_P(Names, ProgramName,
                         testing::Values(NameCase{L"SETUP.EXE", "SETUP"}, NameCase{L"Brackmoor-2.4.Exe", "Brackmoor-2.4"},
                                         NameCase{L"setup.bin", "setup.bin"}, NameCase{L".exe", ".exe"}),
                         PrintedCaseName());

// The WOW64 question: only a 32-bit setup on 64-bit Windows asks it.
TEST(Wow64Question, NoEndsTheRunWithZeroAndNothingElse)
{
    CompletedRun done = run_program(setup_run(built_setup(), L""), under_wow64() ? std::vector<const char*>{"No"}
                                                                                 : std::vector<const char*>{"OK"});
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    ASSERT_EQ(done.boxes.size(), 1u);
    if (!under_wow64()) {
        // The 64-bit build never asks: its one box is the report.
        expect_report(done.boxes[0], "setup");
        return;
    }
    const MessageBoxSeen& question = done.boxes[0];
    EXPECT_EQ(question.caption, utf8_of(built_setup()));
    EXPECT_EQ(question.text, kWow64Question);
    EXPECT_EQ(question.icon, "question");
    EXPECT_EQ(question.buttons, (std::vector<std::string>{"Yes", "No"}));
}

TEST(Wow64Question, YesGoesOnToThePayload)
{
    if (!under_wow64())
        GTEST_SKIP() << "only the 32-bit build asks";
    CompletedRun done = run_program(setup_run(built_setup(), L"--allow-elevation a b c"), {"Yes", "OK"});
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.boxes[0].text, kWow64Question) << "no property: the question comes";
    expect_report(done.boxes[1], "setup");
}

struct SkipCase {
    const char* name;
    const wchar_t* arguments;
    const wchar_t* variable;  // QUILLMERE_AUTOUPDATE_INSTALLDIR, or null
    bool quiet;
};

// How the case reads in test listings and failures.
void PrintTo(const SkipCase& c, std::ostream* os)
{
    *os << c.name;
}

class Wow64Skipped : public testing::TestWithParam<SkipCase> {};

TEST_P(Wow64Skipped, GoesStraightToThePayload)
{
    ProgramRun run = setup_run(built_setup(), GetParam().arguments);
    if (GetParam().variable != nullptr) {
        run.unset_environment.clear();
        run.set_environment = {{L"QUILLMERE_AUTOUPDATE_INSTALLDIR", GetParam().variable}};
    }
    CompletedRun done = run_program(run, GetParam().quiet ? std::vector<const char*>{} : std::vector<const char*>{"OK"});
    ASSERT_TRUE(done.ended) << done.failure;
    if (GetParam().quiet) {
        EXPECT_EQ(done.exit_code, kNoPayload);
    } else {
        expect_report(done.boxes[0], "setup");
        EXPECT_EQ(done.exit_code, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Wow64Skipped,
    testing::Values(SkipCase{"Quiet", L"--quiet", nullptr, true}, SkipCase{"Xzdec", L"--xzdec", nullptr, false},
                    SkipCase{"PassedProperty", L"QUILLMERE_AUTOUPDATE_INSTALLDIR=\"C:\\Some Dir\"", nullptr, false},
                    SkipCase{"UpdateModeVariable", L"", L"C:\\Program Files\\Brackmoor VC", false},
                    SkipCase{"UpdateModeArgument", L"--allow-elevation C:\\Dir", nullptr, false}),
    [](const testing::TestParamInfo<SkipCase>& info) { return std::string(info.param.name); });

// The updater hand-shake: an updater parent is ended with exit code 0.
struct ParentCase {
    const wchar_t* name;
    bool ended;
};

// How the case reads in test listings and failures.
void PrintTo(const ParentCase& c, std::ostream* os)
{
    *os << utf8_of(c.name);
}

class UpdaterParent : public testing::TestWithParam<ParentCase> {};

TEST_P(UpdaterParent, IsEndedOnlyWhenItsNameEndsInUp2date)
{
    TemporaryDirectory temp;
    std::wstring updater = copy_program(L"updater.exe", temp.path(), GetParam().name);
    ASSERT_FALSE(updater.empty());
    ProgramRun run;
    run.application = updater;
    run.command_line = quote_argument(updater);
    run.set_environment = {{L"UPDATER_CHILD", quote_argument(built_setup()) + L" --allow-elevation C:\\Dir"}};
    RunningProgram parent;
    ASSERT_EQ(parent.start(run), 0u);
    // The setup goes on whatever happened to its parent, to its report.
    MessageBoxSeen report;
    ASSERT_EQ(answer_message_box(parent.pid(), "OK", 30000, &report), 0);
    expect_report(report, "setup");
    DWORD code = 0;
    ASSERT_TRUE(parent.wait(30000, &code));
    EXPECT_EQ(code, GetParam().ended ? 0u : 77u);
}

INSTANTIATE_TEST_SUITE_P(Names, UpdaterParent,
                         testing::Values(ParentCase{L"up2date.exe", true}, ParentCase{L"myup2date.exe", true},
                                         ParentCase{L"Up2Date.exe", false}, ParentCase{L"updater.exe", false}),
                         PrintedCaseName());

// What the hand-shake records, seen through setup-probe's report.
std::vector<std::pair<std::string, std::string>> probe_under(const std::wstring& parent_name, bool exit_first)
{
    TemporaryDirectory temp;
    std::wstring output = temp.path() + L"\\probe.txt";
    std::wstring updater = copy_program(L"updater.exe", temp.path(), parent_name);
    ProgramRun run;
    run.application = updater;
    run.command_line = quote_argument(updater);
    run.set_environment = {
        {L"UPDATER_CHILD", quote_argument(test_directory() + L"\\setup-probe.exe") + L" --allow-elevation C:\\Dir"},
        {L"SETUP_PROBE_OUTPUT", output}};
    if (exit_first)
        run.set_environment.push_back({L"UPDATER_MODE", L"exit-first"});
    RunningProgram parent;
    if (parent.start(run) != 0)
        return {};
    DWORD code = 0;
    if (!parent.wait(30000, &code))
        return {};
    if (exit_first) {
        // The parent is gone; let its child, the probe, run now.
        parent.forget_process();
        unique_handle thread(OpenThread(THREAD_SUSPEND_RESUME | SYNCHRONIZE, FALSE, code));
        if (!thread)
            return {};
        ResumeThread(thread.get());
        if (WaitForSingleObject(thread.get(), 30000) != WAIT_OBJECT_0)
            return {};
    }
    return read_key_values(output);
}

TEST(UpdaterHandShake, OtherParentsAreLeftAloneAndNothingIsRecorded)
{
    for (const wchar_t* name : {L"updater.exe", L"Up2Date.exe"}) {
        auto rows = probe_under(name, false);
        EXPECT_EQ(value_of(rows, "allow_elevation"), "1");
        EXPECT_EQ(value_of(rows, "recorded"), "none") << utf8_of(name);
    }
}

TEST(UpdaterHandShake, ALaterProcessThatGotTheUpdatersIdIsNotEnded)
{
    TemporaryDirectory temp, other;
    std::wstring output = temp.path() + L"\\probe.txt";
    ProgramRun run;
    run.application = copy_program(L"updater.exe", temp.path(), L"up2date.exe");
    run.command_line = quote_argument(run.application);
    run.set_environment = {
        {L"UPDATER_CHILD", quote_argument(test_directory() + L"\\setup-probe.exe") + L" --allow-elevation C:\\Dir"},
        {L"SETUP_PROBE_OUTPUT", output},
        {L"UPDATER_MODE", L"exit-first"}};
    RunningProgram updater;
    ASSERT_EQ(updater.start(run), 0u);
    DWORD updater_id = updater.pid(), thread_id = 0;
    ASSERT_TRUE(updater.wait(30000, &thread_id));
    updater.forget_process();
    // Another updater, started after the setup, gets the ended one's id:
    // the name matches, but it is not the setup's parent.
    wchar_t system[MAX_PATH + 1] = {};
    GetSystemDirectoryW(system, MAX_PATH + 1);
    ProgramRun later;
    later.application = copy_program(L"updater.exe", other.path(), L"up2date.exe");
    later.command_line = quote_argument(later.application);
    later.set_environment = {{L"UPDATER_MODE", L"linger:60000"},
                             {L"UPDATER_CHILD", quote_argument(std::wstring(system) + L"\\cmd.exe") + L" /c exit"}};
    RunningProgram stranger;
    ASSERT_EQ(start_with_reused_id(updater_id, later, &stranger), 0u) << "the updater's id did not come round";
    unique_handle thread(OpenThread(THREAD_SUSPEND_RESUME | SYNCHRONIZE, FALSE, thread_id));
    ASSERT_TRUE(thread);
    ResumeThread(thread.get());
    ASSERT_EQ(WaitForSingleObject(thread.get(), 30000), WAIT_OBJECT_0);
    EXPECT_EQ(value_of(read_key_values(output), "result"), "0");
    DWORD code = 0;
    EXPECT_FALSE(stranger.wait(500, &code)) << "the later updater was ended, with exit code " << code;
}

TEST(UpdaterHandShake, ParentThatHasExitedIsNotFoundAndTheRunGoesOn)
{
    auto rows = probe_under(L"up2date.exe", true);
    EXPECT_EQ(value_of(rows, "result"), "0");
    std::string recorded = value_of(rows, "recorded");
    EXPECT_EQ(recorded.substr(0, recorded.find('@')), std::to_string(ERROR_NO_MORE_FILES));
}

}  // namespace
