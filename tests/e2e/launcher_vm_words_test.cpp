// BrackmoorVC.exe when a Java runtime it found does not run the
// application: what the Java VM said and why it was not created, a refused
// option from an options file or the environment (the search ends with a
// box of its own), the steps between the VM and main, an exception out of
// main, and PATH after a runtime that failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "case_names.h"
#include "java_homes.h"
#include "launcher_run.h"
#include "programs.h"

namespace {

// `text` with every "{name}" of `names` replaced by its value.
std::string filled(std::string text, const std::vector<std::pair<std::string, std::string>>& names)
{
    for (const auto& name : names)
        for (size_t at = text.find(name.first); at != std::string::npos; at = text.find(name.first, at))
            text.replace(at, name.first.size(), name.second);
    return text;
}

class VmWords : public LauncherFolders {
protected:
    void SetUp() override
    {
        LauncherFolders::SetUp();
        ASSERT_TRUE(make_directories(data_.path() + L"\\Brackmoor VC"));
    }

    // A run as the user starts it, with the trace.
    ProgramRun launcher_run(const std::wstring& arguments = L"")
    {
        ProgramRun run = LauncherFolders::launcher_run(arguments);
        run.set_environment.push_back({L"BRACKMOOR_LAUNCHER_TRACE", trace_});
        return run;
    }
    std::string trace() { return read_file(trace_); }
    // The places in expected texts.
    std::vector<std::pair<std::string, std::string>> places()
    {
        return {{"{app}", app()}, {"{installed}", utf8_of(installed_)}, {"{user}", utf8_of(user_)}};
    }

    TemporaryDirectory other_;
    std::wstring trace_ = data_.path() + L"\\trace.log", installed_ = app_.path() + L"\\BrackmoorVC.vmoptions",
                 user_ = data_.path() + L"\\Brackmoor VC\\BrackmoorVC.vmoptions";
};

// A refused option: where it comes from, what the VM said, and how its
// line in the box reads ({app}, {installed}, {user} stand for the places).
struct RefusedCase {
    const char* name;
    const char* installed_file;   // null: none
    const char* user_file;        // null: none
    const wchar_t* tool_options;  // JAVA_TOOL_OPTIONS, null: unset
    const wchar_t* java_options;  // _JAVA_OPTIONS, null: unset
    std::vector<std::string> vm_lines;
    std::vector<std::string> option_lines;
    bool without_appdata = false;  // no user's file, and the advice names one file
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

const char kRefusedFirst[] =
    "Brackmoor VC could not start: the Java VM {app}\\jre\\bin\\server\\jvm.dll refused an option. It said:";
const char kOptionsOutside[] = "Options that did not come from Brackmoor VC:";
const char kOptionsAdvice[] =
    "Remove or correct that line or variable, then start Brackmoor VC again. The options files are {installed} "
    "(this installation) and {user} (this user).";
const char kOptionsAdviceOneFile[] =
    "Remove or correct that line or variable, then start Brackmoor VC again. The options file is {installed}.";

class RefusedOption : public VmWords, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedOption, EndsTheSearchWithItsBoxNamingTheVmsWordsAndWhereTheOptionCameFrom)
{
    const RefusedCase& c = GetParam();
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kServerJvm | kJavawExe));
    // A good runtime further on, which a refused option never reaches.
    ASSERT_TRUE(make_java_home(other_.path() + L"\\home", kClientJvm | kJavawExe));
    if (c.installed_file != nullptr) {
        ASSERT_TRUE(write_file(installed_, c.installed_file));
    }
    if (c.user_file != nullptr) {
        ASSERT_TRUE(write_file(user_, c.user_file));
    }
    ProgramRun run = launcher_run(L"arg");
    set(run, L"JAVA_HOME", other_.path() + L"\\home");
    if (c.tool_options != nullptr)
        set(run, L"JAVA_TOOL_OPTIONS", c.tool_options);
    if (c.java_options != nullptr)
        set(run, L"_JAVA_OPTIONS", c.java_options);
    if (c.without_appdata) {
        auto& variables = run.set_environment;
        auto is_appdata = [](const std::pair<std::wstring, std::wstring>& v) { return v.first == L"APPDATA"; };
        variables.erase(std::remove_if(variables.begin(), variables.end(), is_appdata), variables.end());
        run.unset_environment.push_back(L"APPDATA");
    }
    CompletedRun done = run_program(run, {"OK"}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 1u) << "as java.exe ends when its VM refuses an option";
    ASSERT_EQ(done.boxes.size(), 1u);
    std::string expected = filled(kRefusedFirst, places()) + "\r\n";
    for (const std::string& line : c.vm_lines)
        expected += "\r\n" + line;
    expected += std::string("\r\n\r\n") + kOptionsOutside;
    for (const std::string& line : c.option_lines)
        expected += "\r\n" + filled(line, places());
    expected += "\r\n\r\n" + filled(c.without_appdata ? kOptionsAdviceOneFile : kOptionsAdvice, places());
    EXPECT_EQ(done.boxes[0].text, expected);
    EXPECT_EQ(done.boxes[0].caption, utf8_of(launcher_));
    EXPECT_EQ(done.boxes[0].icon, "error");
    auto log = rows();
    EXPECT_EQ(count(log, "create "), 1) << "no other runtime tried";
    EXPECT_EQ(count(log, "java image="), 0) << "no other runtime tried";
    EXPECT_EQ(count(log, "main cwd="), 0);
    std::string traced = trace();
    EXPECT_NE(traced.find("JNI_CreateJavaVM returned -6 (JNI_EINVAL, an option was refused); the VM said:"),
              std::string::npos)
        << traced;
    EXPECT_NE(traced.find("  " + c.vm_lines[0]), std::string::npos) << traced;
    EXPECT_NE(traced.find("the refused-options message"), std::string::npos) << traced;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, RefusedOption,
    testing::Values(
        RefusedCase{"UnknownFlagInTheInstallationsFile",
                    "# tuned for the office\r\n-Dcolour=blue\r\n-XX:+NoSuchOption\r\n",
                    "-Dmine=1\n",
                    nullptr,
                    nullptr,
                    {"Unrecognized VM option 'NoSuchOption'"},
                    {"-XX:+NoSuchOption  ({installed}, line 3)"}},
        RefusedCase{"ImpossibleHeapInTheUsersFile",
                    nullptr,
                    "\n-Xmx999999g\n",
                    nullptr,
                    nullptr,
                    {"Invalid maximum heap size: -Xmx999999g",
                     "The specified size exceeds the maximum representable size."},
                    {"-Xmx999999g  ({user}, line 2)"}},
        RefusedCase{"UnknownFlagInJavaToolOptions",
                    "-Dcolour=blue\n",
                    nullptr,
                    L"-Dfine=1 -XX:+Bogus=3",
                    nullptr,
                    {"Picked up JAVA_TOOL_OPTIONS: -Dfine=1 -XX:+Bogus=3", "Unrecognized VM option 'Bogus=3'"},
                    {"-Dfine=1 -XX:+Bogus=3  (variable JAVA_TOOL_OPTIONS)"}},
        RefusedCase{"UnknownFlagWithoutAUsersFolder",
                    "-XX:+NoSuchOption\n",
                    nullptr,
                    nullptr,
                    nullptr,
                    {"Unrecognized VM option 'NoSuchOption'"},
                    {"-XX:+NoSuchOption  ({installed}, line 1)"},
                    true},
        // Only the option the VM names is listed, not one that its notice of the variable names.
        RefusedCase{"UnknownFlagInAFileBesideAToolOption",
                    "-XX:+UseG1GCX\n",
                    nullptr,
                    L"-Dfile.encoding=UTF-8",
                    nullptr,
                    {"Picked up JAVA_TOOL_OPTIONS: -Dfile.encoding=UTF-8", "Unrecognized VM option 'UseG1GCX'"},
                    {"-XX:+UseG1GCX  ({installed}, line 1)"}},
        RefusedCase{"UnknownFlagInJavaOptionsAndAFileOptionTheVmDoesNotName",
                    "-XX:+UseG1GC\n",
                    nullptr,
                    nullptr,
                    L"-XX:-Nonsense",
                    {"Picked up _JAVA_OPTIONS: -XX:-Nonsense", "Unrecognized VM option 'Nonsense'"},
                    {"-XX:-Nonsense  (variable _JAVA_OPTIONS)"}}),
    PrintedCaseName());

// The VM not created for reasons of its own (memory, version, a VM there
// already): named by its result and words, and the search goes on.
struct NotCreatedCase {
    const char* failure;  // JVM_FAIL
    long result;
    const char* reason;   // the box line's reason
};

void PrintTo(const NotCreatedCase& c, std::ostream* os)
{
    *os << c.failure;
}

class VmNotCreated : public VmWords, public testing::WithParamInterface<NotCreatedCase> {};

TEST_P(VmNotCreated, IsNamedByItsResultAndWordsAndTheSearchGoesOn)
{
    const NotCreatedCase& c = GetParam();
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kServerJvm));
    ASSERT_TRUE(make_java_home(other_.path() + L"\\home", kClientJvm));
    // An option of the user's, which the VM does not name: not a refusal.
    ASSERT_TRUE(write_file(installed_, "-Xmx1g\n"));
    ProgramRun run = launcher_run();
    set(run, L"JVM_FAIL", wide_of(c.failure));
    set(run, L"JAVA_HOME", other_.path() + L"\\home");
    CompletedRun done = run_program(run, {"OK"}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 1157u) << "the missing-runtime box's code";
    EXPECT_EQ(count(rows(), "create "), 2) << "the search went on to JAVA_HOME";
    ASSERT_EQ(done.boxes.size(), 1u);
    const std::string& text = done.boxes[0].text;
    EXPECT_NE(text.find("\r\n1. The program's folder (" + app() + "): " + c.reason + "\r\n2. Variable JAVA_HOME (" +
                        utf8_of(other_.path()) + "\\home): " + c.reason + "\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(trace().find("JNI_CreateJavaVM returned " + std::to_string(c.result) + " ("), std::string::npos)
        << trace();
}

INSTANTIATE_TEST_SUITE_P(
    Results, VmNotCreated,
    testing::Values(NotCreatedCase{"create", -1, "the Java VM could not be created"},
                    NotCreatedCase{"create_enomem", -4,
                                   "the Java VM could not be created: JNI_ENOMEM, not enough memory for the heap or "
                                   "the VM; it said: Error occurred during initialization of VM Could not reserve "
                                   "enough space for object heap"},
                    NotCreatedCase{"create_eversion", -3,
                                   "the Java VM could not be created: JNI_EVERSION, the JNI version asked for is not "
                                   "supported"},
                    NotCreatedCase{"create_eexist", -5,
                                   "the Java VM could not be created: JNI_EEXIST, a Java VM already exists in this "
                                   "process"}),
    [](const testing::TestParamInfo<NotCreatedCase>& info) { return std::string(info.param.failure); });

// The VM was created, and a step before main failed: each with its own line.
struct BeforeMainCase {
    const char* failure;  // JVM_FAIL
    const char* reason;
};

void PrintTo(const BeforeMainCase& c, std::ostream* os)
{
    *os << c.failure;
}

class BeforeMain : public VmWords, public testing::WithParamInterface<BeforeMainCase> {};

TEST_P(BeforeMain, AFailedStepHasAReasonLineOfItsOwn)
{
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kClientJvm));
    ProgramRun run = launcher_run(L"one two");
    set(run, L"JVM_FAIL", wide_of(GetParam().failure));
    CompletedRun done = run_program(run, {"OK"}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 1157u);
    ASSERT_EQ(done.boxes.size(), 1u);
    EXPECT_NE(done.boxes[0].text.find("\r\n1. The program's folder (" + app() + "): " + GetParam().reason + "\r\n"),
              std::string::npos)
        << done.boxes[0].text;
    EXPECT_EQ(count(rows(), "destroy"), 1);
}

const char kNotReached[] = "the Java VM was created, but the application's main method was not reached";

INSTANTIATE_TEST_SUITE_P(
    Steps, BeforeMain,
    testing::Values(BeforeMainCase{"find_class", "the application's main class is missing"},
                    BeforeMainCase{"main_method", "the application's main class has no main method"},
                    BeforeMainCase{"string_class", kNotReached}, BeforeMainCase{"array", kNotReached},
                    BeforeMainCase{"string", kNotReached}, BeforeMainCase{"store_exception", kNotReached}),
    [](const testing::TestParamInfo<BeforeMainCase>& info) { return std::string(info.param.failure); });

// An application that ends with 1, in-process by an exception out of main,
// in java.exe by its exit code, with its lock file left: the same crash
// prompt, and the same exit code, from either start.
struct EndsWithOneCase {
    const char* name;
    unsigned parts;
    const wchar_t* variable;  // what makes it end with 1
};

void PrintTo(const EndsWithOneCase& c, std::ostream* os)
{
    *os << c.name;
}

class EndsWithOne : public VmWords, public testing::WithParamInterface<EndsWithOneCase> {};

TEST_P(EndsWithOne, GetsTheCrashPromptFromEitherStart)
{
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", GetParam().parts));
    ProgramRun run = launcher_run();
    set(run, GetParam().variable, L"1");
    set(run, L"JVM_LOCK", L"1");
    CompletedRun done = run_program(run, {"No"}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 1u);
    ASSERT_EQ(done.boxes.size(), 1u);
    EXPECT_EQ(done.boxes[0].text, "Ouch, it seems Brackmoor VC has crashed!\r\n\r\nRelaunch it?");
}

INSTANTIATE_TEST_SUITE_P(Starts, EndsWithOne,
                         testing::Values(EndsWithOneCase{"InProcessException", kClientJvm, L"JVM_THROW"},
                                         EndsWithOneCase{"JavaExeExitCode", kJavawExe, L"JVM_EXIT"}),
                         PrintedCaseName());

// PATH as the application sees it after a runtime that failed first.
struct FailedFirstCase {
    const char* name;
    bool thirty_two_bit;  // else a file that is not a library
};

void PrintTo(const FailedFirstCase& c, std::ostream* os)
{
    *os << c.name;
}

class PathAfterAFailedRuntime : public VmWords, public testing::WithParamInterface<FailedFirstCase> {};

TEST_P(PathAfterAFailedRuntime, HoldsOnlyTheBinOfTheRuntimeThatStarted)
{
    std::wstring failed = app_.path() + L"\\jre\\bin\\server";
    ASSERT_TRUE(make_directories(failed));
    if (GetParam().thirty_two_bit) {
        std::wstring bin = test_directory();
        std::wstring jvm_32 = bin.substr(0, bin.find_last_of(L'\\')) + L"\\stand-in-runtime-32\\jvm.dll";
        ASSERT_TRUE(CopyFileW(jvm_32.c_str(), (failed + L"\\jvm.dll").c_str(), FALSE));
    } else {
        ASSERT_TRUE(write_file(failed + L"\\jvm.dll", "not a library"));
    }
    std::wstring good = other_.path() + L"\\home";
    ASSERT_TRUE(make_java_home(good, kServerJvm));
    ProgramRun run = launcher_run();
    set(run, L"JAVA_HOME", good);
    CompletedRun done = run_program(run, {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    wchar_t path[32767];
    DWORD length = GetEnvironmentVariableW(L"PATH", path, 32767);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(first_after(rows(), "path="), utf8_of(path) + ";" + utf8_of(good) + "\\bin");
}

INSTANTIATE_TEST_SUITE_P(Failures, PathAfterAFailedRuntime,
                         testing::Values(FailedFirstCase{"ThirtyTwoBitJvm", true},
                                         FailedFirstCase{"NotALibrary", false}),
                         PrintedCaseName());

// The environment's options in the trace.
struct VariableCase {
    const wchar_t* name;
    const char* reader;
};

void PrintTo(const VariableCase& c, std::ostream* os)
{
    *os << utf8_of(c.name);
}

class EnvironmentOptions : public VmWords, public testing::WithParamInterface<VariableCase> {};

TEST_P(EnvironmentOptions, AreListedInTheTraceWhenSet)
{
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kClientJvm));
    ProgramRun run = launcher_run();
    set(run, GetParam().name, L"-Dfrom.variable=1 -Xss2m");
    CompletedRun done = run_program(run, {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    std::string traced = trace();
    std::string name = utf8_of(GetParam().name);
    EXPECT_NE(traced.find(name + " is set: -Dfrom.variable=1 -Xss2m (" + GetParam().reader + ")"), std::string::npos)
        << traced;
    for (const char* other : {"JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS"}) {
        if (name != other) {
            EXPECT_EQ(traced.find(std::string(" ") + other + " is set"), std::string::npos) << other << " is unset";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Variables, EnvironmentOptions,
                         testing::Values(VariableCase{L"JAVA_TOOL_OPTIONS", "read by the Java VM, in-process too"},
                                         VariableCase{L"_JAVA_OPTIONS", "read by the Java VM, in-process too"},
                                         VariableCase{L"JDK_JAVA_OPTIONS", "read by java.exe only"}),
                         PrintedCaseName());

// The java.exe start with a refused option: the runtime's own process says
// so (a real javaw.exe shows its own box and ends with 1); the launcher
// passes the option on as it is, shows nothing of its own and tries no
// other runtime, and the process's exit code is the launcher's.
TEST_F(VmWords, AJavaProcessThatRefusesAnOptionEndsTheRunWithItsCodeAndNoBoxOfTheLaunchers)
{
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kJavawExe));
    ASSERT_TRUE(make_java_home(other_.path() + L"\\home", kJavawExe));
    ASSERT_TRUE(write_file(installed_, "-XX:+NoSuchOption\n"));
    ProgramRun run = launcher_run();
    set(run, L"JAVA_HOME", other_.path() + L"\\home");
    set(run, L"JVM_EXIT", L"1");  // as a real javaw.exe ends after its box
    CompletedRun done = run_program(run, {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 1u);
    EXPECT_TRUE(done.boxes.empty()) << "no box of the launcher's, no crash prompt";
    auto log = rows();
    EXPECT_EQ(rows_after(log, "java image="), (std::vector<std::string>{app("\\jre\\bin\\javaw.exe")}));
    EXPECT_NE(first_after(log, "line=").find(" -XX:+NoSuchOption quillmere.launcher.Quillmere"), std::string::npos)
        << first_after(log, "line=");
}

}  // namespace
