// The end of a failed setup run, as a user meets it: the error report, the
// quiet exit code, the title from the program's name, the WOW64 question of
// the 32-bit build and the updater hand-shake. The setup built here has no
// payload, so every run fails at the payload lookup (code 1813).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case_names.h"
#include "programs.h"
#include "recorded_failure.h"
#include "test_package.h"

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

// The next steps of the English string table, as the report adds them.
const char kHintDamaged[] =
    "The installation package inside this program is damaged or incomplete, most likely because the download did "
    "not finish. Download the program again and run the new copy.";
const char kHintNotASetup[] =
    "This program is not a complete setup: it carries no installation package that it can install. Download the "
    "program again and run the new copy.";
const char kHintDiskFullTemp[] =
    "There is not enough free space for the installation package in the temporary folder %1. Free some space on "
    "that drive, or set the TMP environment variable to a folder on a drive with more room, and run setup again.";
const char kHintDiskFullHere[] =
    "There is not enough free space for the installation package in %1. Free some space on that drive, or run the "
    "program from a folder on another drive.";
// A package whose size the stream's index gives is refused before it is
// written: the full-disk step, and what the package needs and finds. The
// test package is under 1 MB; the small file system holds 16 KiB.
const std::string kHintNoRoomTemp = std::string(kHintDiskFullTemp) +
                                    "\r\nThe installation package needs 1 MB, and 0 MB are free.";
const std::string kHintNoRoomHere = std::string(kHintDiskFullHere) +
                                    "\r\nThe installation package needs 1 MB, and 0 MB are free.";
const char kHintPathTooLong[] =
    "The temporary folder's path is too long. Set the TMP environment variable to a folder with a short path, such "
    "as C:\\Temp, and run setup again.";
const char kHintCommandTooLong[] =
    "The properties given on the command line make the Windows Installer command line longer than Windows allows. "
    "Pass fewer or shorter properties.";

// The report as it was before it had next steps: the first paragraph, with
// the system's text under it.
std::string report_without_hint(const std::string& title, DWORD code, int line)
{
    std::ostringstream text;
    text << title << " has encountered error " << code << " in file setup.cpp at line " << line << ":\r\n\r\n"
         << system_text(code);
    return text.str();
}

// The whole report: that text, then a blank line and the next step, with
// `folder` for its %1.
std::string report_with_hint(const std::string& first, const char* hint, const std::string& folder = "")
{
    std::string step = hint;
    size_t insert = step.find("%1");
    if (insert != std::string::npos)
        step.replace(insert, 2, folder);
    bool line_ended = first.size() >= 2 && first.compare(first.size() - 2, 2, "\r\n") == 0;
    return first + (line_ended ? "\r\n" : "\r\n\r\n") + step;
}

// The line setup records its missing payload at.
int no_payload_line()
{
    static const int line = recorded_line(recorded_by_setup(test_directory() + L"\\setup.exe", L"install", {}));
    return line;
}

std::string expected_report(const std::string& title)
{
    return report_with_hint(report_without_hint(title, kNoPayload, no_payload_line()), kHintNotASetup);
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
    ASSERT_GT(no_payload_line(), 0);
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

// The system's text for `code` with each insert an ellipsis, in UTF-8.
std::string system_text_with_unnamed_inserts(DWORD code)
{
    std::vector<DWORD_PTR> inserts(99, reinterpret_cast<DWORD_PTR>(L"\u2026"));
    wchar_t* text = nullptr;
    if (!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                        nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0,
                        reinterpret_cast<va_list*>(inserts.data())))
        return "<no system text>";
    std::string copy = utf8_of(text);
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

TEST_P(ReportOfACode, ShowsTheSystemTextWithItsInsertsUnnamedOrNothingWithoutOne)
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
    // system text, as setup shows it when its format cannot be had. Setup
    // knows no file for an insert: it shows an ellipsis, never "%1".
    EXPECT_EQ(box.text, system_text_with_unnamed_inserts(c.code));
    EXPECT_EQ(box.text.find("%1"), std::string::npos);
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

// Whether the report names the recorded position: only for the code the
// record holds. Another code was not recorded where it arose, so the
// position (and the next step) recorded are another failure's. The probe
// records with the next step for a damaged package and reports code 5;
// setup-report-probe carries setup's string table.
struct RecordCase {
    const char* name;
    DWORD recorded;
    bool position_known;
};

// How the case reads in test listings and failures.
void PrintTo(const RecordCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReportOfTheRecord : public testing::TestWithParam<RecordCase> {};

TEST_P(ReportOfTheRecord, NamesThePositionOnlyOfTheRecordedCode)
{
    const RecordCase& c = GetParam();
    ProgramRun run = setup_run(test_directory() + L"\\setup-report-probe.exe", L"A=1");
    run.set_environment = {{L"SETUP_PROBE_REPORT", L"5"}, {L"SETUP_PROBE_RECORD", std::to_wstring(c.recorded)},
                           {L"SETUP_PROBE_HINT", L"1"}};  // kHintDamaged
    CompletedRun done = run_program(run, {"OK"});
    ASSERT_TRUE(done.ended) << done.failure;
    ASSERT_EQ(done.boxes.size(), 1u);
    EXPECT_EQ(done.exit_code, 0u);
    const MessageBoxSeen& box = done.boxes[0];
    EXPECT_EQ(box.caption, "setup-report-probe");
    if (!c.position_known) {
        EXPECT_EQ(box.text, "setup-report-probe has encountered error 5 at an unknown location:\r\n\r\n" +
                                system_text(ERROR_ACCESS_DENIED));
        return;
    }
    const std::string head = "setup-report-probe has encountered error 5 in file setup_probe.cpp at line ";
    ASSERT_EQ(box.text.substr(0, head.size()), head);
    int line = atoi(box.text.c_str() + head.size());
    EXPECT_GT(line, 0);
    EXPECT_EQ(box.text, report_with_hint(head + std::to_string(line) + ":\r\n\r\n" + system_text(ERROR_ACCESS_DENIED),
                                         kHintDamaged));
}

INSTANTIATE_TEST_SUITE_P(Records, ReportOfTheRecord,
                         testing::Values(RecordCase{"SameCode", ERROR_ACCESS_DENIED, true},
                                         RecordCase{"AnotherCode", ERROR_WRITE_FAULT, false}),
                         [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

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

// The failures a user can act on: under the report's first paragraph, as
// it was, a blank line and the next step for the cause. The recording line
// tells a corrupt stream from a cut one, and 206 gets the step of its own
// cause: a temporary folder that does not fit, or an installer line over
// the limit.
enum class Place {
    kTemporary,   // a temporary folder of the test's own
    kSmallTemp,   // the temporary folder on the small file system, which fills up
    kSmallHere,   // --xzdec with the small file system as the current folder
    kLongTemp,    // a temporary folder longer than a path may be
    kLongNote,    // a property that makes the installer's line one character too long
};

struct HintCase {
    const char* name;
    const wchar_t* program;  // of the test folder
    Place place;
    DWORD code;
    const char* hint;     // its %1 is the package's folder
    const wchar_t* kind;  // the program's payload kind
};

// How the case reads in test listings and failures.
void PrintTo(const HintCase& c, std::ostream* os)
{
    *os << c.name;
}

// A folder of the test's own on the small file system, removed at the end
// (it is empty then, unless a partial package file was left).
struct SmallFolder {
    std::wstring path;
    ~SmallFolder()
    {
        if (!path.empty())
            RemoveDirectoryW(path.c_str());
    }
};

class NextStep : public testing::TestWithParam<HintCase> {};

TEST_P(NextStep, FollowsTheFirstParagraphAsItWas)
{
    const HintCase& c = GetParam();
    TemporaryDirectory temp;
    std::wstring directory = temp.path();
    SmallFolder small;
    if (c.place == Place::kSmallTemp || c.place == Place::kSmallHere) {
        wchar_t unix_path[MAX_PATH + 1] = {};
        if (GetEnvironmentVariableW(L"BRACKMOOR_SMALL_FS", unix_path, MAX_PATH + 1) == 0)
            GTEST_SKIP() << "no small file system (BRACKMOOR_SMALL_FS) for this run";
        directory = linux_path_in_wine(unix_path) + L"\\" + wide_of(c.name);
        ASSERT_TRUE(CreateDirectoryW(directory.c_str(), nullptr)) << GetLastError();
        small.path = directory;
    }
    std::wstring arguments;
    if (c.place == Place::kSmallHere)
        arguments = L"--xzdec";
    if (c.place == Place::kLongNote) {
        std::wstring installer = L"\"" + system_program(L"msiexec.exe") + L"\"";
        std::wstring fixed = L"/i \"" + directory + L"\\setup-test-package.msi\" REINSTALLMODE=amus NOTE=";
        arguments = L"NOTE=" + std::wstring(32767 - 1 - (installer.size() + 1 + fixed.size()) + 1, L'n');
    }
    ProgramRun run = setup_run(test_directory() + L"\\" + c.program, arguments);
    run.working_directory = directory;
    std::wstring temporary = c.place == Place::kLongTemp ? L"C:\\" + std::wstring(270, L'x') : directory;
    run.set_environment = {{L"TMP", temporary}, {L"TEMP", temporary}};
    CompletedRun done =
        run_program(run, c.place == Place::kSmallHere ? std::vector<const char*>{"OK"} : answers_up_to_report(), 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    const MessageBoxSeen& box = done.boxes.back();
    std::string title = utf8_of(std::wstring(c.program, wcslen(c.program) - 4));
    // The line setup's code records this failure at, in the same place.
    ProgramRun probe = run;
    TemporaryDirectory work;
    if (c.place == Place::kLongNote) {
        std::wstring properties = work.path() + L"\\properties.txt";
        ASSERT_TRUE(write_file(properties, "NOTE=" + std::string(32767, 'n')));
        probe.set_environment.push_back({L"SETUP_PROBE_PROPERTIES", properties});
    }
    std::string recorded = recorded_by_setup(run.application, c.place == Place::kSmallHere ? L"xzdec" : L"install",
                                             probe, c.kind);
    ASSERT_EQ(recorded.substr(0, recorded.find('@')), std::to_string(c.code)) << recorded;
    int line = recorded_line(recorded);
    std::string first = report_without_hint(title, c.code, line);
    EXPECT_EQ(box.text.substr(0, first.size()), first) << "the first paragraph changed";
    EXPECT_EQ(box.text, report_with_hint(first, c.hint, utf8_of(directory)));
    EXPECT_EQ(box.icon, "error");
    EXPECT_TRUE(files_in(directory).empty()) << "a package file was left";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, NextStep,
    testing::Values(
        HintCase{"NoPayload", L"setup.exe", Place::kTemporary, ERROR_RESOURCE_TYPE_NOT_FOUND, kHintNotASetup, L"msi"},
        HintCase{"EmptyPayload", L"setup-empty-payload.exe", Place::kTemporary, ERROR_INVALID_DATA, kHintNotASetup,
                 L"msi"},
        HintCase{"KindZip", L"setup-zip.exe", Place::kTemporary, ERROR_CALL_NOT_IMPLEMENTED, kHintNotASetup, L"zip"},
        HintCase{"DamagedBlock", L"setup-damaged-block.exe", Place::kTemporary, ERROR_WRITE_FAULT, kHintDamaged,
                 L"msi"},
        HintCase{"NotXz", L"setup-not-xz.exe", Place::kTemporary, ERROR_WRITE_FAULT, kHintDamaged, L"msi"},
        HintCase{"CutStream", L"setup-cut-stream.exe", Place::kTemporary, ERROR_WRITE_FAULT, kHintDamaged, L"msi"},
        // Read before writing, an index the blocks contradict is not taken
        // for the size (a petabyte would be refused for room): the decoder
        // finds it damaged.
        HintCase{"IndexClaimsMoreThanItsBlock", L"setup-index-claims-more.exe", Place::kTemporary, ERROR_WRITE_FAULT,
                 kHintDamaged, L"msi"},
        // A payload with bytes after its stream has no index at its end: its
        // size is unknown, and it is written until the disk is full.
        HintCase{"DiskFullTemp", L"setup-trailing.exe", Place::kSmallTemp, ERROR_DISK_FULL, kHintDiskFullTemp,
                 L"msi"},
        HintCase{"DiskFullHere", L"setup-trailing.exe", Place::kSmallHere, ERROR_DISK_FULL, kHintDiskFullHere,
                 L"msi"},
        HintCase{"DiskFullBeforeWritingTemp", L"setup-test-package.exe", Place::kSmallTemp, ERROR_DISK_FULL,
                 kHintNoRoomTemp.c_str(), L"msi"},
        HintCase{"DiskFullBeforeWritingHere", L"setup-test-package.exe", Place::kSmallHere, ERROR_DISK_FULL,
                 kHintNoRoomHere.c_str(), L"msi"},
        // Windows gives 8 for such a folder, at the line after; Wine refuses it itself with 206.
        HintCase{"TemporaryFolderTooLong", L"setup-test-package.exe", Place::kLongTemp, ERROR_FILENAME_EXCED_RANGE,
                 kHintPathTooLong, L"msi"},
        HintCase{"InstallerLineTooLong", L"setup-test-package.exe", Place::kLongNote, ERROR_FILENAME_EXCED_RANGE,
                 kHintCommandTooLong, L"msi"}),
    [](const testing::TestParamInfo<HintCase>& info) { return std::string(info.param.name); });

TEST(NextStep, ACorruptAndACutStreamAreRecordedAtLinesOfTheirOwn)
{
    TemporaryDirectory temp;
    ProgramRun surroundings;
    surroundings.set_environment = {{L"TMP", temp.path()}, {L"TEMP", temp.path()}};
    std::string corrupt = recorded_by_setup(test_directory() + L"\\setup-not-xz.exe", L"install", surroundings);
    std::string cut = recorded_by_setup(test_directory() + L"\\setup-cut-stream.exe", L"install", surroundings);
    ASSERT_GT(recorded_line(corrupt), 0) << corrupt;
    ASSERT_GT(recorded_line(cut), 0) << cut;
    EXPECT_NE(recorded_line(corrupt), recorded_line(cut));
}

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
