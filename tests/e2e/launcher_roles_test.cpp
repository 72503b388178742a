// The launcher's role steps, through launcher-probe: which role an instance
// takes, and how the runtime host takes over the channel option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs.h"

namespace {

// `inherit`: what the parent hands the child ("1" a pipe's write end,
// "event" an event), or null for nothing.
std::vector<std::pair<std::string, std::string>> probe(const std::wstring& tail, const wchar_t* child_tail,
                                                       const wchar_t* inherit = nullptr)
{
    // Both output files lie in this folder, so it has to outlive the run and the reading of the
    // rows at the end.
    TemporaryDirectory temp;
    // The instance the test starts and the child it may start write to separate files, so the rows
    // of one cannot be taken for those of the other.
    std::wstring output = temp.path() + L"\\probe.txt", child_output = temp.path() + L"\\child.txt";
    ProgramRun run;
    run.application = test_directory() + L"\\launcher-probe.exe";
    run.command_line = quote_argument(run.application) + (tail.empty() ? L"" : L" " + tail);
    run.set_environment = {{L"SETUP_PROBE_OUTPUT", output}, {L"PROBE_CHILD_OUTPUT", child_output}};
    // Null and empty differ here: null starts no child, while L"" asks for a child with an empty
    // command tail.
    if (child_tail != nullptr)
        run.set_environment.push_back({L"PROBE_START_CHILD", child_tail});
    if (inherit != nullptr)
        run.set_environment.push_back({L"PROBE_INHERIT", inherit});
    // Keeps a value in the test's own environment from starting a child when child_tail is null.
    // With a child tail the name stands in both lists, so those cases rely on the set value
    // winning over the unset one.
    run.unset_environment = {L"PROBE_START_CHILD"};
    CompletedRun done = run_program(run, {}, 30000);
    if (!done.ended)
        return {};
    // Once a child was asked for, its rows are the ones under test; the first instance then serves
    // as the parent with the same image.
    return read_key_values(child_tail != nullptr ? child_output : output);
}

TEST(Role, AnInstanceStartedByAnotherProgramIsTheSupervisor)
{
    // Without a child tail the probed instance is a direct child of the test program, whose image
    // is another file, so the image comparison has to give "0".
    auto rows = probe(L"", nullptr);
    EXPECT_EQ(value_of(rows, "is_same"), "0");
    EXPECT_EQ(value_of(rows, "role"), "supervisor");
}

TEST(Role, AParentRunningTheSameFileInAnyLetterCaseIsTheSameImage)
{
    // The empty child tail is not null, so the probe starts a second instance and the rows come
    // from that one, whose parent runs the probe's own file.
    auto rows = probe(L"", L"");
    EXPECT_EQ(value_of(rows, "is_same"), "1");
}

// The role needs both signs: the parent's image and the channel option.
struct RoleCase {
    // Becomes the last part of the test's name, so it must be unique within the table and hold
    // only letters, digits and underscores, as GoogleTest demands.
    const char* name;
    const wchar_t* tail;        // the instance's own command tail
    const wchar_t* child_tail;  // null: the instance is started by the test, not by its own image
    const char* role;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// RoleCase. Without it a case would be listed as the raw bytes of the struct.
void PrintTo(const RoleCase& c, std::ostream* out) { *out << c.name; }

class RoleSigns : public testing::TestWithParam<RoleCase> {};

TEST_P(RoleSigns, BothAreNeededForTheRuntimeHost)
{
    const RoleCase& c = GetParam();
    // PROBE_INHERIT is "1" for every row, also where the tail has no "%d", so the rows differ in
    // the command tails and in the parent and in nothing else.
    auto rows = probe(c.tail, c.child_tail, L"1");
    EXPECT_EQ(value_of(rows, "role"), c.role);
}

// The first two rows carry both signs, and blanks before the option and capitals in it do not
// matter. The option counts only at the start of the tail and with something after the equals
// sign: "x --channel=%d" and a bare "--channel=" leave the supervisor's role. The last row has the
// option but a null child tail, so its parent is the test program and the option alone is not
// enough.
INSTANTIATE_TEST_SUITE_P(
    Starts, RoleSigns,
    testing::Values(RoleCase{"SameImageWithChannel", L"", L"--channel=%d args", "host"},
                    RoleCase{"SameImageWithCapitalsAndBlanks", L"", L"  --CHANNEL=%d", "host"},
                    RoleCase{"SameImageWithoutChannel", L"", L"document.brk", "supervisor"},
                    RoleCase{"SameImageChannelLater", L"", L"x --channel=%d", "supervisor"},
                    RoleCase{"SameImageExactlyTheOptionName", L"", L"--channel=", "supervisor"},
                    RoleCase{"SameImageEmptyTail", L"", L"", "supervisor"},
                    RoleCase{"OtherParentWithChannel", L"--channel=12 args", nullptr, "supervisor"}),
    [](const testing::TestParamInfo<RoleCase>& info) { return std::string(info.param.name); });

struct ChannelCase {
    const char* name;
    const wchar_t* tail;  // "%d" stands for an inheritable handle's value
    const wchar_t* inherit;  // what the handle is (probe's PROBE_INHERIT)
    // "open" when the child took the handle over as its channel, "none" when it has no channel.
    const char* channel;
    // What is left for the application once the option is cut off; where no option is recognised,
    // the whole tail.
    const char* arguments;
    // State of the inherited handle after the take-over; "closed" in every row but the one that
    // passes an event.
    const char* inherited;
};

void PrintTo(const ChannelCase& c, std::ostream* out) { *out << c.name; }

class ChannelOption : public testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelOption, IsTakenOverAndCutFromTheArguments)
{
    const ChannelCase& c = GetParam();
    // The first instance gets an empty tail and serves as the parent; the tail of the case goes to
    // the child, whose rows are compared.
    auto rows = probe(L"", c.tail, c.inherit);
    // Shows that the child was really started by its own image, without which the other rows would
    // say nothing about the runtime host.
    EXPECT_EQ(value_of(rows, "is_same"), "1");
    EXPECT_EQ(value_of(rows, "channel"), c.channel);
    EXPECT_EQ(value_of(rows, "arguments"), c.arguments);
    EXPECT_EQ(value_of(rows, "inherited"), c.inherited);
}

// The cut takes the blanks before the option, the option up to the next white space and the white
// space after it. So "   --channel=%d \t a  b" leaves "a  b" with its inner blanks kept, and the
// "xyz" glued to the number goes with the option. A value that gives no channel is still cut:
// "--channel=0  rest" leaves "rest". "--channel= rest" ends the option at the equals sign and
// keeps the blank, giving " rest", while a bare "--channel=" is not taken as the option and stays
// whole.
INSTANTIATE_TEST_SUITE_P(
    Tails, ChannelOption,
    testing::Values(
        ChannelCase{"Handle", L"--channel=%d app args", L"1", "open", "app args", "closed"},
        ChannelCase{"Capitals", L"--CHANNEL=%d x", L"1", "open", "x", "closed"},
        ChannelCase{"WhiteSpaceAround", L"   --channel=%d \t a  b", L"1", "open", "a  b", "closed"},
        ChannelCase{"NothingAfter", L"--channel=%d", L"1", "open", "", "closed"},
        ChannelCase{"GluedCharacters", L"--channel=%dxyz rest", L"1", "open", "rest", "closed"},
        ChannelCase{"ExactlyTheOption", L"--channel=", L"1", "none", "--channel=", "closed"},
        ChannelCase{"Zero", L"--channel=0  rest", L"1", "none", "rest", "closed"},
        ChannelCase{"BlankAfterEquals", L"--channel= rest", L"1", "none", " rest", "closed"},
        // An inherited handle that is no pipe is not the channel: neither used nor closed.
        ChannelCase{"InheritedEvent", L"--channel=%d rest", L"event", "none", "rest", "open"},
        ChannelCase{"HandleNotOpen", L"--channel=123456 rest", L"1", "none", "rest", "closed"},
        ChannelCase{"NoOption", L"plain \"args\" here", L"1", "none", "plain \"args\" here", "closed"},
        ChannelCase{"EmptyTail", L"", L"1", "none", "", "closed"}),
    [](const testing::TestParamInfo<ChannelCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// One message box: what the probe is asked to show, what the box must look like, which button is
// pressed and what the call must then give.
struct MessageCase {
    const wchar_t* request;  // string id and style
    const char* text;
    const char* icon;
    std::vector<std::string> buttons;
    // Label of the button to press; it has to be one of `buttons`.
    const char* press;
    // The button's Windows id in decimal, as the probe writes it: 1 is IDOK, 7 is IDNO.
    const char* result;
};

// How the case reads in test listings and failures.
void PrintTo(const MessageCase& c, std::ostream* os)
{
    *os << utf8_of(c.request) << ", press " << c.press;
}

class LauncherMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(LauncherMessage, ComesFromTheStringTableWithTheDisplayName)
{
    const MessageCase& c = GetParam();
    TemporaryDirectory temp;
    std::wstring output = temp.path() + L"\\probe.txt";
    ProgramRun run;
    run.application = test_directory() + L"\\launcher-probe.exe";
    run.command_line = quote_argument(run.application);
    run.set_environment = {{L"SETUP_PROBE_OUTPUT", output}, {L"PROBE_MESSAGE", c.request}};
    run.unset_environment = {L"PROBE_START_CHILD"};
    CompletedRun done = run_program(run, {c.press}, 30000);
    // Has to stop the test here, since the first box is read next and a run that failed may have
    // recorded none.
    ASSERT_TRUE(done.ended) << done.failure;
    const MessageBoxSeen& box = done.boxes[0];
    EXPECT_EQ(box.caption, utf8_of(run.application)) << "the caption is the module path";
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.icon, c.icon);
    EXPECT_EQ(box.buttons, c.buttons);
    EXPECT_EQ(value_of(read_key_values(output), "message"), c.result);
}

// The style is hexadecimal: 34 is MB_ICONWARNING (30) with MB_YESNO (4), which gives the warning
// icon and the buttons Yes and No, and 10 is MB_ICONERROR with the single button OK.
INSTANTIATE_TEST_SUITE_P(
    Messages, LauncherMessage,
    testing::Values(MessageCase{L"2 34", "Ouch, it seems Brackmoor VC has crashed!\r\n\r\nRelaunch it?", "warning",
                                {"Yes", "No"}, "No", "7"},
                    MessageCase{L"3 10",
                                "A Java Runtime Environment (JRE) or Java Development Kit (JDK) must be available "
                                "in order to run Brackmoor VC.",
                                "error", {"OK"}, "OK", "1"},
                    MessageCase{L"4 10",
                                "Brackmoor VC could not be started: its Java process could not be resumed, and it "
                                "has been ended.",
                                "error", {"OK"}, "OK", "1"}),
    [](const testing::TestParamInfo<MessageCase>& info) {
        // The names follow the position in the table, so rows must keep their order. A fourth row
        // would also be called "NotResumed", and GoogleTest refuses duplicate names.
        return info.index == 0 ? "Crash" : info.index == 1 ? "MissingRuntime" : "NotResumed";
    });

// The fallback of the missing-runtime message: the system's text for the
// error, a text with inserts with an ellipsis for them (the fallback knows
// no file), never a literal "%1"; no box for a code without text.
TEST(LauncherMessage, TheSystemTextOfAnErrorIsShownWithItsInsertsUnnamed)
{
    // Three kinds of code: 193, whose text has an insert, 5, whose text has none, and one with bit
    // 29 set, which Windows reserves for applications, so that the system has no text for it.
    for (DWORD code : {static_cast<DWORD>(ERROR_BAD_EXE_FORMAT), static_cast<DWORD>(ERROR_ACCESS_DENIED), DWORD{0x2000ABCD}}) {
        char* as_it_is = nullptr;
        // Asks for the text with its inserts left as they are, which tells whether the code has a
        // text and whether that text holds a "%1". With ALLOCATE_BUFFER the function stores a
        // pointer, hence the address of the pointer under a cast.
        bool has_text = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                           FORMAT_MESSAGE_IGNORE_INSERTS,
                                       nullptr, code, LANG_USER_DEFAULT, reinterpret_cast<LPSTR>(&as_it_is), 0,
                                       nullptr) != 0;
        std::string raw = has_text ? as_it_is : "";
        LocalFree(as_it_is);
        // Inserts are numbered %1 to %99, so 99 entries that all point to the ellipsis cover
        // whatever a text may refer to.
        std::vector<DWORD_PTR> unnamed(99, reinterpret_cast<DWORD_PTR>(L"\u2026"));
        wchar_t* filled = nullptr;
        // Builds the expected text in wide characters, as the ellipsis may not exist in the ANSI
        // code page. ARGUMENT_ARRAY makes the function read the last argument as an array of
        // values, not as a va_list.
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                       nullptr, code, 0, reinterpret_cast<LPWSTR>(&filled), 0,
                       reinterpret_cast<va_list*>(unnamed.data()));
        std::string text = filled != nullptr ? utf8_of(filled) : "";
        LocalFree(filled);
        TemporaryDirectory temp;
        std::wstring output = temp.path() + L"\\probe.txt";
        ProgramRun run;
        run.application = test_directory() + L"\\launcher-probe.exe";
        run.command_line = quote_argument(run.application);
        // The code is passed in decimal here, 193 as "193", unlike the hexadecimal style in
        // PROBE_MESSAGE.
        run.set_environment = {{L"SETUP_PROBE_OUTPUT", output}, {L"PROBE_SYSTEM_MESSAGE", std::to_wstring(code)}};
        run.unset_environment = {L"PROBE_START_CHILD", L"PROBE_MESSAGE"};
        // A button is named only where a box is expected; the code without text must end without
        // one.
        CompletedRun done = run_program(run, has_text ? std::vector<const char*>{"OK"} : std::vector<const char*>{},
                                        30000);
        ASSERT_TRUE(done.ended) << code << ": " << done.failure;
        if (code == ERROR_BAD_EXE_FORMAT) {
            // Guards the test itself: if the system's text lost its insert, the check for a
            // literal "%1" below would pass without proving anything.
            EXPECT_NE(raw.find("%1"), std::string::npos) << "193 no longer tests a text with an insert";
        }
        // With no box shown there is no first entry in `boxes` to look at, so the loop goes on
        // after the result of 0.
        if (!has_text) {
            EXPECT_EQ(value_of(read_key_values(output), "message"), "0");
            continue;
        }
        EXPECT_EQ(done.boxes[0].caption, utf8_of(run.application));
        EXPECT_EQ(done.boxes[0].text, text);
        EXPECT_EQ(done.boxes[0].text.find("%1"), std::string::npos);
        EXPECT_EQ(done.boxes[0].icon, "error");
        EXPECT_EQ(value_of(read_key_values(output), "message"), "1");
    }
}

TEST(LauncherMessage, AMissingEntryShowsNothingAndGivesZero)
{
    TemporaryDirectory temp;
    std::wstring output = temp.path() + L"\\probe.txt";
    ProgramRun run;
    run.application = test_directory() + L"\\launcher-probe.exe";
    run.command_line = quote_argument(run.application);
    // Asks for string 9, which must have no text, with the error style. No button is given, as a
    // box that appeared would already be wrong.
    run.set_environment = {{L"SETUP_PROBE_OUTPUT", output}, {L"PROBE_MESSAGE", L"9 10"}};
    CompletedRun done = run_program(run, {}, 30000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(value_of(read_key_values(output), "message"), "0");
}

}  // namespace

namespace {

TEST(Supervisor, StartsTheRuntimeHostWithTheChannelAndTheCommandTail)
{
    // The empty tail shows that the blank after the option is there even so; the other one shows
    // that quotes are passed on and not parsed.
    for (const wchar_t* tail : {L"", L"one \"two words\""}) {
        TemporaryDirectory temp;
        std::wstring output = temp.path() + L"\\host.txt";
        ProgramRun run;
        run.application = test_directory() + L"\\launcher-probe.exe";
        run.command_line = quote_argument(run.application) + (*tail ? L" " : L"") + tail;
        run.set_environment = {{L"PROBE_SUPERVISE", L"1"}, {L"PROBE_CHILD_OUTPUT", output}};
        run.unset_environment = {L"PROBE_START_CHILD", L"LOCALAPPDATA"};
        CompletedRun done = run_program(run, {}, 30000);
        ASSERT_TRUE(done.ended) << done.failure;
        EXPECT_EQ(done.exit_code, 0u);
        auto rows = read_key_values(output);
        std::string line = value_of(rows, "host_line");
        // The first word of the host's command line is this fixed name, not the probe's own file
        // name.
        const std::string start = "run.exe --channel=";
        ASSERT_EQ(line.compare(0, start.size(), start), 0) << line;
        size_t digits = start.size();
        // The handle value differs from run to run, so the digits are skipped and what follows
        // them is compared. The cast matters because isdigit is undefined for negative char
        // values.
        while (digits < line.size() && isdigit(static_cast<unsigned char>(line[digits])))
            ++digits;
        EXPECT_GT(digits, start.size()) << "a handle value: " << line;
        // For an empty tail the line still ends in one blank: "run.exe --channel=264 " leaves " "
        // after the digits.
        EXPECT_EQ(line.substr(digits), " " + utf8_of(tail)) << "one blank, then the tail as it was";
        EXPECT_EQ(value_of(rows, "channel"), "open");
    }
}

// What the supervisor makes of a reported application that it cannot
// simply resume: it never leaves it suspended. The runtime host here is
// launcher-probe, reporting a stand-in java.exe it created suspended.
struct RecordCase {
    const char* name;
    const wchar_t* mode;  // PROBE_HOST_RECORD
    bool runs;            // the application runs and is watched; else it is ended and the user told
};

// How the case reads in test listings and failures.
void PrintTo(const RecordCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReportedApplication : public testing::TestWithParam<RecordCase> {};

TEST_P(ReportedApplication, RunsWatchedOrIsEndedButNeverStaysSuspended)
{
    const RecordCase& c = GetParam();
    TemporaryDirectory temp;
    std::wstring host_output = temp.path() + L"\\host.txt", log = temp.path() + L"\\java.log";
    std::wstring bin = test_directory();
    std::wstring java = bin.substr(0, bin.find_last_of(L'\\')) + L"\\stand-in-runtime\\java.exe";
    ProgramRun run;
    run.application = test_directory() + L"\\launcher-probe.exe";
    run.command_line = quote_argument(run.application);
    // The application, once it runs, crashes with its lock file: only a
    // supervisor that watches it offers the relaunch.
    run.set_environment = {{L"PROBE_SUPERVISE", L"1"},        {L"PROBE_CHILD_OUTPUT", host_output},
                           {L"PROBE_HOST_RECORD", c.mode},    {L"PROBE_HOST_CHILD", quote_argument(java)},
                           {L"JVM_LOG", log},                 {L"JVM_LOCK", L"1"},
                           {L"JVM_EXIT", L"3"},               {L"LOCALAPPDATA", temp.path()}};
    run.unset_environment = {L"PROBE_START_CHILD", L"JVM_CRASHES"};
    // The button tells the two outcomes apart as well: the crash prompt is answered with No, so
    // that nothing is started again, and the error box has just OK.
    CompletedRun done = run_program(run, {c.runs ? "No" : "OK"}, 30000);
    ASSERT_TRUE(done.ended) << done.failure;
    // The crashed application's code, or the one it was ended with.
    EXPECT_EQ(done.exit_code, c.runs ? 3u : static_cast<DWORD>(ERROR_PROCESS_ABORTED));
    ASSERT_EQ(done.boxes.size(), 1u);
    EXPECT_EQ(done.boxes[0].caption, utf8_of(run.application));
    std::string log_text = read_file(log);
    if (c.runs) {
        EXPECT_EQ(done.boxes[0].text, "Ouch, it seems Brackmoor VC has crashed!\r\n\r\nRelaunch it?");
        EXPECT_EQ(value_of(read_key_values(host_output), "child"), "ended:3");
        EXPECT_NE(log_text.find("java image="), std::string::npos);
    } else {
        EXPECT_EQ(done.boxes[0].text,
                  "Brackmoor VC could not be started: its Java process could not be resumed, and it has been ended.");
        EXPECT_EQ(done.boxes[0].icon, "error");
        EXPECT_EQ(value_of(read_key_values(host_output), "child"), "ended:" + std::to_string(ERROR_PROCESS_ABORTED))
            << "the application must be ended, not left suspended";
        EXPECT_EQ(log_text.find("java image="), std::string::npos) << "the application ran";
    }
}

// Three reports must end the application: a thread that is gone, one that belongs to another
// process, and one suspended twice, which a single ResumeThread only brings from 2 down to 1. An
// application already running has nothing to resume and is simply watched.
INSTANTIATE_TEST_SUITE_P(Records, ReportedApplication,
                         testing::Values(RecordCase{"ThreadThatHasEnded", L"ended-thread", false},
                                         RecordCase{"ThreadOfAnotherProcess", L"other-thread", false},
                                         RecordCase{"SuspendedTwice", L"suspended-twice", false},
                                         RecordCase{"AlreadyRunning", L"running", true}),
                         [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

}  // namespace
