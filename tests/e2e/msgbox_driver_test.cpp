// The message-box driver against real boxes of the show-box fixture.
#include <gtest/gtest.h>

#include "programs.h"

namespace {

// Only the program's path is quoted here; `arguments` is appended as it stands, so a caller puts
// its own quotes around a caption or text that has spaces.
std::wstring show_box_line(const std::wstring& arguments)
{
    return quote_argument(test_directory() + L"\\show-box.exe") + L" " + arguments;
}

// The style is hexadecimal text handed to the fixture unchanged: "34" is 0x30 (warning icon) plus
// 0x4 (Yes and No).
struct BoxCase {  // one MessageBoxA style and what the driver must see of it
    const wchar_t* style;
    const char* icon;
    std::vector<std::string> buttons;
    const char* press;
    DWORD exit_code;  // the button MessageBoxA reported to the fixture
};

// How the case reads in test listings and failures.
void PrintTo(const BoxCase& c, std::ostream* os)
{
    *os << "style " << utf8_of(c.style) << ", press " << c.press;
}

class DriverReadsBox : public testing::TestWithParam<BoxCase> {};

TEST_P(DriverReadsBox, ReportsCaptionTextIconButtonsAndPresses)
{
    const BoxCase& c = GetParam();
    ProgramRun run;
    // The doubled backslashes send a literal \n pair on the command line, and the caption and text
    // are quoted because they hold spaces. The box is expected to show real line breaks and an
    // unchanged percent sign.
    run.command_line = show_box_line(std::wstring(c.style) + L" \"Fixture caption\" \"First line\\n\\nsecond: 100%\"");
    CompletedRun done = run_program(run, {c.press});
    ASSERT_TRUE(done.ended) << done.failure;
    // Must stop the test on failure, since boxes[0] is read next.
    ASSERT_EQ(done.boxes.size(), 1u);
    const MessageBoxSeen& box = done.boxes[0];
    EXPECT_EQ(box.caption, "Fixture caption");
    EXPECT_EQ(box.text, "First line\n\nsecond: 100%");
    EXPECT_EQ(box.icon, c.icon);
    EXPECT_EQ(box.buttons, c.buttons);
    EXPECT_EQ(box.pressed, c.press);
    // The driver's own record of the press is not enough: the exit code comes from the fixture, so
    // it shows that the box itself took that button, such as IDYES for "Yes".
    EXPECT_EQ(done.exit_code, c.exit_code);
    // Where the box is, for screenshots: on the screen, and not a sliver.
    EXPECT_GE(box.window.left, 0);
    EXPECT_GE(box.window.top, 0);
    EXPECT_LE(box.window.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(box.window.bottom, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_GT(box.window.right - box.window.left, 100);
    EXPECT_GT(box.window.bottom - box.window.top, 50);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, DriverReadsBox,
    testing::Values(BoxCase{L"10", "error", {"OK"}, "OK", IDOK},                    // MB_ICONERROR
                    BoxCase{L"34", "warning", {"Yes", "No"}, "Yes", IDYES},         // MB_ICONWARNING | MB_YESNO
                    BoxCase{L"24", "question", {"Yes", "No"}, "No", IDNO},          // MB_ICONQUESTION | MB_YESNO
                    BoxCase{L"40", "information", {"OK"}, "OK", IDOK},              // MB_ICONINFORMATION
                    BoxCase{L"0", "none", {"OK"}, "OK", IDOK},                      // no icon
                    BoxCase{L"1", "none", {"OK", "Cancel"}, "Cancel", IDCANCEL}),   // MB_OKCANCEL
    [](const testing::TestParamInfo<BoxCase>& info) {
        // Test names must be unique and free of spaces, so they are joined from icon, buttons and
        // press: style 34 becomes warning_Yes_No_pressYes.
        std::string name = info.param.icon;
        for (const std::string& b : info.param.buttons)
            name += "_" + b;
        return name + "_press" + info.param.press;
    });

TEST(Driver, FindsTheBoxOfADescendant)
{
    ProgramRun run;
    run.command_line = show_box_line(L"--child 34 \"Child box\" \"shown by a child\"");
    RunningProgram parent;
    ASSERT_EQ(parent.start(run), 0u);
    MessageBoxSeen box;
    // The driver is given the parent's process id, yet the box belongs to another process, as the
    // pid check below confirms.
    ASSERT_EQ(answer_message_box(parent.pid(), "No", 20000, &box), 0);
    EXPECT_NE(box.pid, parent.pid());
    EXPECT_EQ(box.caption, "Child box");
    DWORD code = 0;
    ASSERT_TRUE(parent.wait(20000, &code));
    // The parent ends with the code of the button pressed in its child's box.
    EXPECT_EQ(code, static_cast<DWORD>(IDNO));
}

TEST(Driver, LeavesABoxOpenAndRefusesAMissingButton)
{
    ProgramRun run;
    run.command_line = show_box_line(L"0 Plain \"just OK\"");
    RunningProgram program;
    ASSERT_EQ(program.start(run), 0u);
    MessageBoxSeen box;
    // "none" reports the box without pressing anything, so the same box can be asked for again
    // below.
    ASSERT_EQ(answer_message_box(program.pid(), "none", 20000, &box), 0);
    EXPECT_EQ(box.text, "just OK");
    // Result 3 means that a box was found but has no such button; it must stay open, so the short
    // wait that follows has to time out.
    EXPECT_EQ(answer_message_box(program.pid(), "Yes", 5000, &box), 3);
    DWORD code = 0;
    EXPECT_FALSE(program.wait(200, &code)) << "the box closed without an answer";
    ASSERT_EQ(answer_message_box(program.pid(), "OK", 5000, &box), 0);
    ASSERT_TRUE(program.wait(20000, &code));
    EXPECT_EQ(code, static_cast<DWORD>(IDOK));
}

TEST(Driver, GivesUpAfterItsBoundWhenNoBoxComes)
{
    MessageBoxSeen box;
    DWORD started = GetTickCount();
    // This process shows no box, so the search runs out its 700 ms and returns 2. The limit below
    // is generous to allow for a slow machine.
    EXPECT_EQ(answer_message_box(GetCurrentProcessId(), "OK", 700, &box), 2);
    EXPECT_LT(GetTickCount() - started, 10000u);
}

TEST(Runner, PassesEnvironmentAndWorkingDirectoryAndReportsAHang)
{
    // cmd.exe tells what it got through its exit code: 98 when the removed
    // variable is still there, 97 when it runs in another folder.
    wchar_t system[MAX_PATH + 1] = {};
    GetSystemDirectoryW(system, MAX_PATH + 1);
    ProgramRun run;
    run.application = std::wstring(system) + L"\\cmd.exe";
    // With everything passed on, the first test is false, marker.txt is found through the working
    // directory, and %BRACKMOOR_CODE% expands to 42 from the child's environment.
    run.command_line =
        L"cmd.exe /c if defined BRACKMOOR_UNSET (exit 98) else if exist marker.txt (exit %BRACKMOOR_CODE%) else exit 97";
    run.working_directory = test_directory();
    run.set_environment = {{L"BRACKMOOR_CODE", L"42"}};
    run.unset_environment = {L"BRACKMOOR_UNSET"};
    HANDLE marker = CreateFileW((test_directory() + L"\\marker.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(marker, INVALID_HANDLE_VALUE);
    CloseHandle(marker);
    // Set here so that the child would inherit it; otherwise its absence there would prove nothing
    // about unset_environment.
    SetEnvironmentVariableW(L"BRACKMOOR_UNSET", L"set in the parent");
    CompletedRun done = run_program(run, {});
    // Removed before the assertions, so that a failed run leaves no marker behind.
    DeleteFileW((test_directory() + L"\\marker.txt").c_str());
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 42u);

    ProgramRun hang;
    hang.command_line = show_box_line(L"0 Hanging \"nobody answers\"");
    // With no answers given, the box stays up until the 3000 ms bound; the failure text must then
    // quote what the box said.
    CompletedRun stuck = run_program(hang, {}, 3000);
    EXPECT_FALSE(stuck.ended);
    EXPECT_NE(stuck.failure.find("nobody answers"), std::string::npos) << stuck.failure;
}

}  // namespace
