// BrackmoorVC.exe with BRACKMOOR_LAUNCHER_TRACE: what both roles write to
// the trace log, and that the trace changes nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "java_homes.h"
#include "launcher_run.h"
#include "programs.h"
#include "trace_lines.h"

namespace {

// Each test builds a Java home or leaves it out, runs the launcher with the variable set to some
// value, and then reads back two records: the trace, written by supervisor and host, and the log
// of the runtime that was started, in log_. Comparing the two shows that the trace tells what
// really happened.
class Trace : public LauncherFolders {
protected:
    // A run as the user starts it; `trace` null leaves the variable unset.
    ProgramRun launcher_run(const wchar_t* trace)
    {
        // The fixed argument arg reaches the application, so the tests of an external start can
        // look for it right behind the main class on the Java command line.
        ProgramRun run = LauncherFolders::launcher_run(L"arg");
        // TEMP and TMP both lead to the fixture's own folder. Windows asks TMP first when it looks
        // for the temporary folder, so setting just one could send files to the real one, where
        // the tests that list temp_ would miss them.
        run.set_environment.push_back({L"TEMP", temp_.path()});
        run.set_environment.push_back({L"TMP", temp_.path()});
        if (trace != nullptr)
            run.set_environment.push_back({L"BRACKMOOR_LAUNCHER_TRACE", trace});
        return run;
    }

    // The trace's lines without their heads, each checked for the head: a
    // time and the process id, followed by the role, which the line keeps.
    std::vector<std::string> traced(const std::wstring& path = L"")
    {
        // The role sits in a lookahead, so it must be there for the head to match but is not part
        // of the match. Patterns in the tests can therefore begin with "supervisor: " or "host: ".
        static const std::regex head(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d+\] (?=(supervisor|host): ))");
        return trace_lines(path.empty() ? trace_ : path, head);
    }

    TemporaryDirectory temp_;
    // data_ belongs to the base class and is built before this initializer runs, so its path can
    // be used here.
    std::wstring trace_ = data_.path() + L"\\trace.log";
};

// Position of the first line matching `pattern` at or after `from`, or -1.
int find_line(const std::vector<std::string>& lines, const std::string& pattern, int from = 0)
{
    // regex_match must cover the whole line, so a pattern that leaves out the tail has to end in
    // .* to match. The line at `from` is itself searched, so passing the position of an earlier
    // match finds that line again if the pattern fits it.
    std::regex wanted(pattern);
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
        if (std::regex_match(lines[i], wanted))
            return i;
    return -1;
}

TEST_F(Trace, WithoutARuntimeEveryCandidateIsWrittenWithItsCode)
{
    CompletedRun done = run_program(launcher_run(trace_.c_str()), {"OK"}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 1157u);
    std::vector<std::string> lines = traced();
    // Adds the whole trace to the message of each check that fails below, since a result of -1
    // alone does not show what was written instead.
    SCOPED_TRACE(dump(lines));
    EXPECT_GE(find_line(lines, "supervisor: module path " + escaped(utf8_of(launcher_))), 0);
    EXPECT_GE(find_line(lines, "host: working directory " + escaped(app())), 0);
    EXPECT_GE(find_line(lines, "host: options file " + escaped(app("\\BrackmoorVC.vmoptions")) + ": absent"), 0);
    EXPECT_GE(find_line(lines, "host: options file " + escaped(utf8_of(data_.path())) +
                                   R"(\\Brackmoor VC\\BrackmoorVC\.vmoptions: absent)"),
              0);
    // Each candidate named as the box names it, and why it gave nothing:
    // what the code means there, then the code where one tells more.
    const char* const candidates[][2] = {
        {"the program's folder", ": no Java runtime found there"},
        {"variable JAVA_HOME", R"(: 203 \(.+\))"},
        {"variable JRE_HOME", R"(: 203 \(.+\))"},
        {"variable JDK_HOME", R"(: 203 \(.+\))"},
        {"Java registered for this user (HKEY_CURRENT_USER)", R"(: 2 \(.+\))"},
        {"Java registered for this computer (HKEY_LOCAL_MACHINE)", R"(: 2 \(.+\))"},
        {"javaw.exe on PATH", R"(, not found on PATH: 2 \(.+\))"},
        {"java.exe on PATH", R"(, not found on PATH: 2 \(.+\))"},
    };
    // Carries the position of the last match into the next search, so the candidates must appear
    // in the order of the table as well as be present. For i = 0 the line sought begins "host:
    // candidate 1, the program's folder, started nothing".
    int at = 0;
    for (size_t i = 0; i < std::size(candidates); ++i) {
        std::string name = std::to_string(i + 1) + ", " + escaped(candidates[i][0]);
        at = find_line(lines, "host: candidate " + name + ", started nothing" + candidates[i][1], at);
        EXPECT_GE(at, 0) << "candidate " << i + 1;
        // A missing candidate leaves -1 here, which must not become the start of the next search
        // because find_line uses it as an index.
        if (at < 0)
            return;
    }
    // What was probed, with the system's code.
    EXPECT_GE(find_line(lines, "host: in-process start " + escaped(app("\\bin\\client\\jvm.dll")) +
                                   R"(, nothing started: [23] \(.+\))"),
              0);
    // A program that is not there is not found, never "120 (Call not implemented.)".
    EXPECT_GE(
        find_line(lines, "host: external start " + escaped(app("\\bin\\java.exe")) + ", nothing started: not found"), 0);
    EXPECT_EQ(find_line(lines, R"(.*: 120 \(.*)"), -1);
    EXPECT_GE(find_line(lines, "host: registry key .* not opened, so no Java runtime is registered there: 2 .*"), 0);
    EXPECT_GE(find_line(lines, R"(host: JAVA_HOME is unset or empty: 203 \(.+\))"), 0);
    EXPECT_GE(find_line(lines, R"(host: external start of java\.exe, command line: java\.exe .*)"), 0);
    EXPECT_GE(find_line(lines, R"(host: no candidate started .*)"), 0);
    int reported = find_line(lines, R"(host: reported over the channel that nothing was started)");
    EXPECT_GE(reported, 0);
    EXPECT_GE(find_line(lines, R"(host: ends, exit code 1157)", reported), 0);
    EXPECT_GE(find_line(lines, R"(supervisor: watching process \d+ \(the runtime host: it started no application\))"),
              0);
    EXPECT_GE(find_line(lines, "supervisor: runtime host " + escaped(utf8_of(launcher_)) +
                                   R"( started, process \d+, command line \(run\.exe is a placeholder the host skips\) )"
                                   R"(run\.exe --channel=\d+ .*)"),
              0);
    // The code the host ended with must come through unchanged as the supervisor's own: 1157 in
    // the host's last line, here, and in the exit code of the run.
    EXPECT_GE(find_line(lines, R"(supervisor: process \d+ ended, exit code 1157)"), 0);
    EXPECT_GE(find_line(lines, R"(supervisor: no application was started: exit code 1157, no crash test)"), 0);
    EXPECT_GE(find_line(lines, R"(supervisor: ends, exit code 1157)"), 0);
}

TEST_F(Trace, AnInProcessStartIsWrittenWithItsOptions)
{
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kClientJvm));
    // The comment line does not count as an option, so the trace is expected to say "read, 1
    // option".
    ASSERT_TRUE(write_file(app_.path() + L"\\BrackmoorVC.vmoptions", "# memory\n-Xmx1g\n"));
    std::wstring user_folder = data_.path() + L"\\Brackmoor VC";
    ASSERT_TRUE(make_directories(user_folder));
    ASSERT_TRUE(write_file(user_folder + L"\\BrackmoorVC.vmoptions", "-Xmx2g\n-cp\n"));
    CompletedRun done = run_program(launcher_run(trace_.c_str()), {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    std::vector<std::string> lines = traced();
    SCOPED_TRACE(dump(lines));
    std::string library = escaped(app("\\jre\\bin\\client\\jvm.dll"));
    EXPECT_GE(find_line(lines, "host: options file " + escaped(app("\\BrackmoorVC.vmoptions")) + ": read, 1 option"),
              0);
    EXPECT_GE(find_line(lines, "host: options file " + escaped(utf8_of(user_folder)) +
                                   R"(\\BrackmoorVC\.vmoptions ignored, line 2: .+: 13 \(.+\))"),
              0);
    int start = find_line(lines, "host: in-process start with " + library + ", 7 JVM options:");
    // The position is the base for the checks that follow, so the test stops here if the line is
    // missing.
    ASSERT_GE(start, 0);
    // The options must stand directly below their heading, one to a line: option 1 at start + 1
    // and option 7 at start + 7. The single option from the file comes last, behind six that the
    // launcher supplies.
    EXPECT_EQ(find_line(lines, R"(host:   option 1: -Djava\.class\.path=.*)", start), start + 1);
    EXPECT_EQ(find_line(lines, R"(host:   option 7: -Xmx1g)", start), start + 7);
    EXPECT_GE(find_line(lines, R"(host: Java VM created: .*)", start), 0);
    EXPECT_GE(find_line(lines, "host: in-process start " + library + ": the application was started", start), 0);
    EXPECT_GE(find_line(lines, "host: candidate 1 started the application", start), 0);
    EXPECT_GE(find_line(lines, R"(supervisor: watching process \d+ \(the runtime host.*)"), 0);
    // The runtime's own log confirms the order from the other side: the last option it received is
    // the one the trace lists last.
    EXPECT_EQ(rows_after(log_rows(log_), "option=").back(), "-Xmx1g");
}

TEST_F(Trace, AnExternalStartIsWrittenWithItsCommandLineAndTheReportedIds)
{
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kJavawExe));
    ASSERT_TRUE(write_file(app_.path() + L"\\BrackmoorVC.vmoptions", "-Dgreeting=two words\n"));
    std::wstring counter = data_.path() + L"\\crashes.txt";
    // The run gets the path of this file in JVM_CRASHES. The supervisor's lines at the end of the
    // test expect what a crash leaves behind, exit code 3 and a lock file still present, and the
    // answer No to the prompt.
    ASSERT_TRUE(write_file(counter, "1"));
    ProgramRun run = launcher_run(trace_.c_str());
    run.set_environment.push_back({L"JVM_CRASHES", counter});
    CompletedRun done = run_program(run, {"No"}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    std::vector<std::string> lines = traced();
    SCOPED_TRACE(dump(lines));
    // The command line as the started program recorded it. The trace has to show the same text, so
    // the check does not depend on how the test would quote it.
    std::string line = first_after(log_rows(log_), "line=");
    EXPECT_GE(find_line(lines, "host: external start of " + escaped(app("\\jre\\bin\\javaw.exe")) +
                                   ", command line: " + escaped(line)),
              0);
    // An option containing a space must arrive as one quoted argument, ahead of the main class;
    // behind the class it would be passed to the application instead.
    EXPECT_NE(line.find(" \"-Dgreeting=two words\" quillmere.launcher.Quillmere arg"), std::string::npos) << line;
    int reported = find_line(lines, R"(host: reported process (\d+), thread \d+ over the channel)");
    ASSERT_GE(reported, 0);
    // The pattern covers the whole line, so replacing it with the group leaves just the digits:
    // "host: reported process 4120, thread 88 over the channel" gives "4120". The two checks below
    // then prove that the supervisor watched the very process the host reported.
    std::string id = std::regex_replace(lines[reported], std::regex(R"(.*process (\d+),.*)"), "$1");
    EXPECT_GE(find_line(lines, "supervisor: watching process " + id + R"( \(reported over the channel.*)"), 0);
    EXPECT_GE(find_line(lines, "supervisor: process " + id + " ended, exit code 3"), 0);
    EXPECT_GE(find_line(lines, "supervisor: crash test: lock path set, exit code 3, lock file present now"), 0);
    EXPECT_GE(find_line(lines, "supervisor: crash prompt answered No"), 0);
}

TEST_F(Trace, AFileTooLongForTheCommandLineIsIgnoredWithWhatItWouldTake)
{
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kJavawExe));
    // 16 lines of 3,999 bytes: inside the bounds of a file, not of the line.
    std::string text;
    for (int i = 1; i <= 16; ++i) {
        // The name is part of the 3999 bytes: "-Dp1=" has 5 characters and gets 3994 x, "-Dp16="
        // has 6 and gets 3993.
        std::string option = "-Dp" + std::to_string(i) + "=";
        text += option + std::string(3999 - option.size(), 'x') + "\n";
    }
    ASSERT_TRUE(write_file(app_.path() + L"\\BrackmoorVC.vmoptions", text));
    CompletedRun done = run_program(launcher_run(trace_.c_str()), {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    std::vector<std::string> lines = traced();
    SCOPED_TRACE(dump(lines));
    // The expected 64000 is 16 times 4000, one byte more for each option than its own 3999. The
    // limit of 16384 is shared by both options files, and all of it is still left because no other
    // file was written.
    EXPECT_GE(find_line(lines, "host: options file " + escaped(app("\\BrackmoorVC.vmoptions")) +
                                   " ignored: its options take 64000 bytes of the Java command line, more than the "
                                   R"(16384 left of the 16384 that both files may take: 223 \(.+\))"),
              0);
    std::string line = first_after(log_rows(log_), "line=");
    EXPECT_NE(line.find("\" quillmere.launcher.Quillmere arg"), std::string::npos) << line;
    // Had the file been applied up to the limit, its first option would be on the command line.
    // Its absence shows that the file is dropped as a whole while the application still starts.
    EXPECT_EQ(line.find("-Dp1="), std::string::npos);
}

TEST_F(Trace, ArgumentsTooLongForTheCommandLineStartNothingAndSayWhy)
{
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kJavawExe | kJavaExe));
    ProgramRun run = launcher_run(trace_.c_str());
    // The launcher's own command line at the most Windows takes: the
    // arguments fit there, but not behind the Java command line's options.
    run.command_line += L" " + std::wstring(32766 - run.command_line.size() - 1, L'a');
    CompletedRun done = run_program(run, {"OK"}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    std::vector<std::string> lines = traced();
    // The trace can repeat this very long command line, so the dump is cut to keep a failure
    // message readable.
    SCOPED_TRACE(dump(lines).substr(0, 20000));
    // Both programs exist in the jre folder, so each must fail for the length with 206, while the
    // same name looked up on PATH keeps its own code 2.
    for (const char* program : {"javaw.exe", "java.exe"}) {
        std::string path = escaped(app("\\jre\\bin\\") + program);
        EXPECT_GE(find_line(lines, "host: external start of " + path +
                                       R"(: the command line would be \d+ characters, more than the 32766 Windows )"
                                       R"(takes: 206 \(.+\))"),
                  0)
            << program;
        EXPECT_GE(find_line(lines, "host: external start " + path + R"(, nothing started: 206 \(.+\))"), 0)
            << program;
        // One that is not there is still missing.
        EXPECT_GE(find_line(lines, "host: external start of " + escaped(program) +
                                       R"(: not on the search path: 2 \(.+\))"),
                  0)
            << program;
    }
    EXPECT_EQ(log_rows(log_), std::vector<std::string>{}) << "no Java runtime ran";
}

TEST_F(Trace, TheValueOneWritesToTheTemporaryFolder)
{
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kClientJvm));
    CompletedRun done = run_program(launcher_run(L"1"), {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    // The value 1 is not taken as a path: the log gets a fixed name in the temporary folder. Lines
    // of both roles are looked for, since both must settle on the same file.
    std::vector<std::string> lines = traced(temp_.path() + L"\\BrackmoorVC-launcher.log");
    EXPECT_GE(find_line(lines, "supervisor: module path .*"), 0) << dump(lines);
    EXPECT_GE(find_line(lines, "host: candidate 1 started the application"), 0) << dump(lines);
    EXPECT_EQ(files_in(temp_.path()), std::vector<std::wstring>{L"BrackmoorVC-launcher.log"});
}

// A value whose log cannot be opened: the run is the same as without.
class UnwritableTrace : public Trace, public testing::WithParamInterface<const wchar_t*> {};

// The first run, without the variable, sets the standard for exit code and runtime log, and the
// second must match it although its trace has nowhere to go.
TEST_P(UnwritableTrace, ChangesNothing)
{
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kClientJvm));
    ASSERT_TRUE(make_directories(data_.path() + L"\\a folder"));
    CompletedRun plain = run_program(launcher_run(nullptr), {}, 60000);
    ASSERT_TRUE(plain.ended) << plain.failure;
    std::vector<std::string> expected = log_rows(log_);
    ASSERT_FALSE(expected.empty());
    // Removes the first run's rows, so that the comparison below can be met only by what the
    // second run writes.
    DeleteFileW(log_.c_str());

    std::wstring value = std::wstring(GetParam());
    // The parameters are fixed when the program is built, but the data folder is known only when
    // the test runs, so %D stands for it. Values without the mark, such as NUL, are passed as they
    // are.
    size_t mark = value.find(L"%D");
    if (mark != std::wstring::npos)
        value.replace(mark, 2, data_.path());
    CompletedRun traced_run = run_program(launcher_run(value.c_str()), {}, 60000);
    ASSERT_TRUE(traced_run.ended) << traced_run.failure;
    EXPECT_EQ(traced_run.exit_code, plain.exit_code);
    EXPECT_EQ(log_rows(log_), expected);
    std::vector<std::wstring> files = files_in(data_.path());
    // Sorted because the order of a folder listing should not matter. The list also shows that
    // neither the missing folder nor a stray log was created.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::wstring>{L"a folder", L"runtime.log"}));
}

// Looked up by the index of the value, so the names must keep the order and number of the values
// below. GoogleTest allows only letters, digits and underscores in these names, which rules out
// the paths themselves.
const char* const kUnwritableNames[] = {"MissingFolder", "AFolder", "AFolderWithBackslash", "NulDevice",
                                        "NoSuchPipe"};
INSTANTIATE_TEST_SUITE_P(Values, UnwritableTrace,
                         testing::Values(L"%D\\missing folder\\trace.log", L"%D\\a folder", L"%D\\a folder\\",
                                         L"NUL", L"\\\\.\\pipe\\brackmoor-no-such-pipe"),
                         [](const testing::TestParamInfo<const wchar_t*>& info) {
                             return std::string(kUnwritableNames[info.index]);
                         });

TEST_F(Trace, WithTheVariableUnsetNoFileIsWritten)
{
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kClientJvm));
    // Listed after the Java home is made, so that the folder's contents before and after the run
    // differ only by what the launcher adds.
    std::vector<std::wstring> app_files = files_in(app_.path());
    CompletedRun done = run_program(launcher_run(nullptr), {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(files_in(temp_.path()), std::vector<std::wstring>{});
    EXPECT_EQ(files_in(app_.path()), app_files);
    EXPECT_EQ(files_in(data_.path()), std::vector<std::wstring>{L"runtime.log"});
}

}  // namespace
