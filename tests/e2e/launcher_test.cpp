// BrackmoorVC.exe as a user starts it, with the stand-in Java runtime laid
// out as Java homes: which runtime the search takes, what the application
// receives, and how the supervisor follows it and offers a relaunch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "case_names.h"
#include "expected_options.h"
#include "java_homes.h"
#include "launcher_run.h"
#include "programs.h"

namespace {

// Used under both HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE; the search looks in the user's hive
// first.
const wchar_t kRegistration[] = L"Software\\JavaSoft\\Java Runtime Environment";

// Registers a runtime the way a Java installer does: CurrentVersion names a subkey, and that
// subkey holds the values. With version "1.8" they go to the key above plus "\1.8". A null
// runtime_lib or java_home leaves that value out, so a test can register one without the other.
void set_registration(HKEY root, const wchar_t* version, const wchar_t* runtime_lib, const wchar_t* java_home,
                      DWORD home_type = REG_SZ)
{
    // The size is in bytes and counts the terminating null: "1.8" is 4 characters, 8 bytes.
    // RegSetKeyValueW creates the key if it does not exist yet.
    RegSetKeyValueW(root, kRegistration, L"CurrentVersion", REG_SZ, version,
                    static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t)));
    std::wstring subkey = std::wstring(kRegistration) + L"\\" + version;
    if (runtime_lib != nullptr)
        RegSetKeyValueW(root, subkey.c_str(), L"RuntimeLib", REG_SZ, runtime_lib,
                        static_cast<DWORD>((wcslen(runtime_lib) + 1) * sizeof(wchar_t)));
    // The type can be chosen so that a test can store a path under a type the launcher does not
    // accept.
    if (java_home != nullptr)
        RegSetKeyValueW(root, subkey.c_str(), L"JavaHome", home_type, java_home,
                        static_cast<DWORD>((wcslen(java_home) + 1) * sizeof(wchar_t)));
}

// Gives each test its own folders and an empty Java registration. The registry is shared by the
// whole machine, so tests built on this class must not run side by side, and whatever Java
// registration the machine had is removed by them.
class Launcher : public LauncherFolders {
protected:
    void SetUp() override
    {
        // Clearing in TearDown alone would not do: a run that was broken off, or a Java installed
        // on the machine, can leave keys that the search would find.
        clear_registrations();
        LauncherFolders::SetUp();
    }
    void TearDown() override { clear_registrations(); }

    // The results are not looked at, since a tree that does not exist is the usual case. Deleting
    // below HKEY_LOCAL_MACHINE, and the tests that write there, need administrator rights.
    static void clear_registrations()
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\JavaSoft");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\JavaSoft");
    }

    // A run whose application crashes once (lock file, exit code 3), with
    // the Java home `parts` beside the launcher.
    ProgramRun crashing_once_run(unsigned parts, const std::wstring& arguments)
    {
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so do not
        // compile in a function that returns a run.
        EXPECT_TRUE(make_java_home(app_.path() + L"\\jre", parts));
        std::wstring counter = data_.path() + L"\\crashes.txt";
        // The number of crashes still to come: with "1" the first start crashes and a start after
        // it ends normally, which lets a test press Yes without crashing forever.
        EXPECT_TRUE(write_file(counter, "1"));
        ProgramRun run = launcher_run(arguments);
        set(run, L"JVM_CRASHES", counter);
        return run;
    }

    // For Java homes and folders that are not beside the launcher, such as those named by
    // variables or the registry.
    TemporaryDirectory other_;
    // Built from data_, which belongs to the base class and therefore exists before this member is
    // initialised. The file is not created here; its folder has to be made first by a test that
    // wants it before the start.
    std::wstring lock_ = data_.path() + L"\\Brackmoor VC\\.lock";
};

TEST_F(Launcher, RuntimeBesideTheLauncherRunsTheApplicationInProcess)
{
    // java.exe is there too, so the check at the end that no java image ran shows a preference and
    // not a lack of choice.
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kServerJvm | kJavaExe));
    CompletedRun done = run_program(launcher_run(L"one \"two words\"  three"), {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    auto log = rows();
    EXPECT_EQ(first_after(log, "library="), app("\\jre\\bin\\server\\jvm.dll"));
    // The six options and the vfprintf hook, which comes first.
    EXPECT_EQ(first_after(log, "create "), "version=0x10002 options=7 ignore=0");
    EXPECT_EQ(first_after(log, "hook="), "vfprintf set");
    std::vector<std::string> options;
    // "option=" has 7 characters, so substr(7) is the bare option. The order is kept, as the
    // comparison covers it too.
    for (const std::string& row : log)
        if (row.compare(0, 7, "option=") == 0)
            options.push_back(row.substr(7));
    EXPECT_EQ(options, expected_jvm_options(app("\\native")));
    EXPECT_EQ(first_after(log, "find_class="), "quillmere/launcher/Quillmere");
    EXPECT_EQ(first_after(log, "method="), "main ([Ljava/lang/String;)V");
    // The class is looked up once for the array of arguments and not again for each string.
    EXPECT_EQ(count(log, "find_class=java/lang/String"), 1);
    EXPECT_EQ(first_after(log, "array="), "3");
    std::vector<std::string> strings;
    for (const std::string& row : log)
        if (row.compare(0, 7, "string=") == 0)
            strings.push_back(row.substr(7));
    EXPECT_EQ(strings, (std::vector<std::string>{"one", "two words", "three"}));
    // The working directory is the launcher's folder when main runs, which relative paths such as
    // lib\felix.jar depend on.
    EXPECT_EQ(first_after(log, "main cwd="), app());
    EXPECT_EQ(count(log, "destroy"), 1);
    // Compares just the end of PATH: the runtime's bin folder must be appended last, after one
    // semicolon, whatever the rest holds.
    std::string path = first_after(log, "path=");
    std::string bin = ";" + app("\\jre\\bin");
    EXPECT_EQ(path.substr(path.size() - bin.size()), bin) << path;
    EXPECT_EQ(count(log, "java image="), 0) << "the in-process start comes first";
}

TEST_F(Launcher, NoArgumentsGiveAnEmptyArrayAndClientComesBeforeServer)
{
    // Both VMs are present, so the library that is loaded shows which one is tried first.
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kClientJvm | kServerJvm));
    CompletedRun done = run_program(launcher_run(), {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    auto log = rows();
    EXPECT_EQ(first_after(log, "library="), app("\\jre\\bin\\client\\jvm.dll"));
    // main still gets an array, one of length 0, and not null.
    EXPECT_EQ(first_after(log, "array="), "0");
    EXPECT_EQ(count(log, "string="), 0);
}

struct FailCase {
    // Names the JNI step that must fail and is passed on as JVM_FAIL; it also serves as the test's
    // name, which its underscores allow.
    const char* step;
};

// How the case reads in test listings and failures.
void PrintTo(const FailCase& c, std::ostream* os)
{
    *os << c.step;
}

// Launcher already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FailingJniStep : public Launcher, public testing::WithParamInterface<FailCase> {};

TEST_P(FailingJniStep, PassesOnToTheNextCandidateWithNothingLeftLoaded)
{
    // One runtime for each kind of start: the client VM is tried in process and fails, and
    // javaw.exe is what the search must then fall back to.
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kClientJvm | kJavawExe));
    ProgramRun run = launcher_run(L"arg");
    set(run, L"JVM_FAIL", wide_of(GetParam().step));
    CompletedRun done = run_program(run, {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    // The code comes from the javaw.exe that ran instead, so the failed attempt leaves no mark on
    // the result.
    EXPECT_EQ(done.exit_code, 0u);
    auto log = rows();
    EXPECT_EQ(count(log, "main cwd="), 0);
    EXPECT_EQ(count(log, "unloaded"), 1) << "jvm.dll stays loaded";
    EXPECT_EQ(first_after(log, "java image="), app("\\jre\\bin\\javaw.exe"));
    // If creating the VM fails there is none to destroy. At every later step a VM exists and must
    // be destroyed before the search goes on.
    bool created = std::string(GetParam().step) != "create";
    EXPECT_EQ(count(log, "destroy"), created ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, FailingJniStep,
                         testing::Values(FailCase{"create"}, FailCase{"find_class"}, FailCase{"main_method"},
                                         FailCase{"string_class"}, FailCase{"array"}, FailCase{"string"},
                                         FailCase{"store_exception"}),
                         [](const testing::TestParamInfo<FailCase>& info) { return std::string(info.param.step); });

TEST_F(Launcher, AnExceptionFromMainEndsTheRunWithOneAsJavaExeDoesAndIsTraced)
{
    // java.exe is offered as a next candidate on purpose: an exception out of main must not be
    // taken for a failed start that leads to it.
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kClientJvm | kJavaExe));
    ProgramRun run = launcher_run();
    set(run, L"JVM_THROW", L"1");
    std::wstring trace = data_.path() + L"\\trace.log";
    set(run, L"BRACKMOOR_LAUNCHER_TRACE", trace);
    CompletedRun done = run_program(run, {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 1u);
    EXPECT_TRUE(done.boxes.empty());
    auto log = rows();
    EXPECT_EQ(count(log, "exception_cleared"), 1);
    EXPECT_EQ(count(log, "destroy"), 1);
    // The text in the trace comes from calling toString on the exception, and the string obtained
    // from it must be released once.
    EXPECT_EQ(first_after(log, "instance method="), "toString ()Ljava/lang/String;");
    EXPECT_EQ(count(log, "string released"), 1);
    EXPECT_EQ(count(log, "java image="), 0) << "a run that reached main ends the search";
    EXPECT_NE(read_file(trace).find("main ended with an exception: java.lang.IllegalStateException: thrown by the "
                                    "stand-in; exit code 1"),
              std::string::npos)
        << read_file(trace);
}

// The search order.
TEST_F(Launcher, ARuntimeBesideTheLauncherWinsOverJavaHome)
{
    // Two complete homes with the same kind of VM, so that only their place can decide.
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kClientJvm));
    ASSERT_TRUE(make_java_home(other_.path() + L"\\home", kClientJvm));
    ProgramRun run = launcher_run();
    set(run, L"JAVA_HOME", other_.path() + L"\\home");
    CompletedRun done = run_program(run, {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(first_after(rows(), "library="), app("\\jre\\bin\\client\\jvm.dll"));
}

TEST_F(Launcher, AUselessJavaHomePassesToJreHomeAndTrailingSeparatorsGo)
{
    // The folder exists but holds no runtime, so the search reaches it, finds nothing and has to
    // move on to JRE_HOME.
    ASSERT_TRUE(make_directories(other_.path() + L"\\empty"));
    ASSERT_TRUE(make_java_home(other_.path() + L"\\jre-home", kServerJvm));
    ProgramRun run = launcher_run();
    set(run, L"JAVA_HOME", other_.path() + L"\\empty");
    set(run, L"JRE_HOME", other_.path() + L"\\jre-home\\\\");
    CompletedRun done = run_program(run, {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    auto log = rows();
    std::string library = first_after(log, "library=");
    EXPECT_NE(library.find("jre-home"), std::string::npos) << library;
    std::string path = first_after(log, "path=");
    // JRE_HOME was set with two separators at its end. Joined as it is, the path would read
    // "jre-home\\\bin"; the expected end has a single one.
    std::string bin = ";" + utf8_of(other_.path()) + "\\jre-home\\bin";
    EXPECT_EQ(path.substr(path.size() - bin.size()), bin) << "one separator before bin: " << path;
}

TEST_F(Launcher, ADevelopmentKitIsSearchedInItsJreButNotBelowAJre)
{
    // There is no bin folder with a VM in the kit itself, so the library can only be found through
    // its jre folder.
    ASSERT_TRUE(make_java_home(other_.path() + L"\\jdk\\jre", kClientJvm));
    ProgramRun run = launcher_run();
    set(run, L"JAVA_HOME", other_.path() + L"\\jdk");
    CompletedRun done = run_program(run, {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(first_after(rows(), "library="), utf8_of(other_.path()) + "\\jdk\\jre\\bin\\client\\jvm.dll");

    // JAVA_HOME naming a jre whose runtime lies one jre deeper: not found.
    DeleteFileW(log_.c_str());
    // JAVA_HOME ends in "JRE" in capitals, which must count as a jre folder all the same, so no
    // further jre below it is searched.
    ASSERT_TRUE(make_java_home(other_.path() + L"\\deep\\JRE\\jre", kClientJvm));
    ProgramRun deep = launcher_run();
    set(deep, L"JAVA_HOME", other_.path() + L"\\deep\\JRE");
    // The search now finds nothing at all, so the error box appears and needs its OK.
    CompletedRun missing = run_program(deep, {"OK"}, 60000);
    ASSERT_TRUE(missing.ended) << missing.failure;
    EXPECT_EQ(first_after(rows(), "library="), "<none>");
}

TEST_F(Launcher, TheCurrentUsersRegistrationComesBeforeTheMachines)
{
    ASSERT_TRUE(make_java_home(other_.path() + L"\\user", kClientJvm));
    ASSERT_TRUE(make_java_home(other_.path() + L"\\machine", kClientJvm));
    std::wstring user = other_.path() + L"\\user", machine = other_.path() + L"\\machine";
    // Both entries carry the same version and lead to working homes, so the hive alone decides.
    set_registration(HKEY_CURRENT_USER, L"1.8", nullptr, user.c_str());
    set_registration(HKEY_LOCAL_MACHINE, L"1.8", nullptr, machine.c_str());
    CompletedRun done = run_program(launcher_run(), {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(first_after(rows(), "library="), utf8_of(user) + "\\bin\\client\\jvm.dll");
}

TEST_F(Launcher, ARegisteredRuntimeLibAloneIsLoadedWithoutAPathChange)
{
    ASSERT_TRUE(make_java_home(other_.path() + L"\\lib-only", kServerJvm));
    std::wstring library = other_.path() + L"\\lib-only\\bin\\server\\jvm.dll";
    // No JavaHome is registered, just the library. Without a home there is no bin folder to add to
    // PATH, and the library's own folder must not be used in its place.
    set_registration(HKEY_CURRENT_USER, L"17", library.c_str(), nullptr);
    CompletedRun done = run_program(launcher_run(), {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    auto log = rows();
    EXPECT_EQ(first_after(log, "library="), utf8_of(library));
    EXPECT_EQ(first_after(log, "path=").find("lib-only"), std::string::npos) << "PATH changed without a Java home";
}

TEST_F(Launcher, AJavaHomeOfTypeExpandStringIsIgnored)
{
    ASSERT_TRUE(make_java_home(other_.path() + L"\\expand", kClientJvm));
    ASSERT_TRUE(make_java_home(other_.path() + L"\\machine", kClientJvm));
    std::wstring expand = other_.path() + L"\\expand", machine = other_.path() + L"\\machine";
    // The path holds no variables and would work as it stands, so it is the value's type that
    // rules it out. The machine's registration comes next and proves that the search went on.
    set_registration(HKEY_CURRENT_USER, L"1.8", nullptr, expand.c_str(), REG_EXPAND_SZ);
    set_registration(HKEY_LOCAL_MACHINE, L"1.8", nullptr, machine.c_str());
    CompletedRun done = run_program(launcher_run(), {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(first_after(rows(), "library="), utf8_of(machine) + "\\bin\\client\\jvm.dll");
}

TEST_F(Launcher, OnTheSearchPathJavawComesBeforeJava)
{
    ASSERT_TRUE(make_java_home(other_.path() + L"\\on-path", kJavaExe | kJavawExe));
    ProgramRun run = launcher_run();
    wchar_t path[8192] = {};
    GetEnvironmentVariableW(L"PATH", path, 8192);
    set(run, L"PATH", other_.path() + L"\\on-path\\bin;" + path);
    CompletedRun done = run_program(run, {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    auto log = rows();
    EXPECT_EQ(first_after(log, "java image="), utf8_of(other_.path()) + "\\on-path\\bin\\javaw.exe");
    // "javaw.exe " has 10 characters. A program found on PATH is started by its bare name, unlike
    // one found in a Java home, whose line begins with "java.exe".
    EXPECT_EQ(first_after(log, "line=").substr(0, 10), "javaw.exe ") << "the bare name as the first word";
}

TEST_F(Launcher, TheExternalCommandLineIsExact)
{
    // No VM library is there, so the launcher has to start a process of its own for Java.
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kJavawExe));
    // With arguments the tail must arrive with its quotes and its double blank untouched; without
    // any, the line must end at the class name with no blank after it.
    for (const std::wstring& arguments : {std::wstring(L"a \"b c\"  d"), std::wstring()}) {
        DeleteFileW(log_.c_str());
        CompletedRun done = run_program(launcher_run(arguments), {}, 60000);
        ASSERT_TRUE(done.ended) << done.failure;
        auto log = rows();
        EXPECT_EQ(first_after(log, "java image="), app("\\jre\\bin\\javaw.exe"));
        std::string native = app("\\native");
        // The first word is "java.exe" although the image is javaw.exe. The native folder stands
        // in two options, and each option that could hold a blank is quoted as a whole.
        std::string expected =
            "java.exe -Djava.class.path=lib\\felix.jar;qm-bundles\\qm-launcher.jar;qm-bundles\\util.jar;lib "
            "\"-Dfelix.config.properties=file:./lib/felix.client.run.properties\" "
            "\"-Djava.util.logging.config.file=lib/logging.properties\" \"-Djava.library.path=" +
            native + "\" \"-Djna.library.path=" + native +
            "\" \"-Dquillmere.QM_HOME_DIR_NAME=Brackmoor VC\" quillmere.launcher.Quillmere" +
            (arguments.empty() ? "" : " " + utf8_of(arguments));
        EXPECT_EQ(first_after(log, "line="), expected);
    }
}

// The application's arguments are the same whichever way it starts: the
// in-process start splits the command tail as java.exe splits it after
// the main class, the first argument by the rules of the others.
struct ArgumentCase {
    // Taken as it would be typed after the launcher's name; `arguments` is what main must receive
    // in both kinds of start.
    const wchar_t* tail;
    std::vector<std::string> arguments;
};

// How the case reads in test listings and failures.
void PrintTo(const ArgumentCase& c, std::ostream* os)
{
    *os << "tail [";
    // Tails hold quotes, backslashes and runs of blanks, so the text goes through a helper meant
    // for test listings.
    print_listable(utf8_of(c.tail), os);
    *os << "]";
}

class ApplicationArguments : public Launcher, public testing::WithParamInterface<ArgumentCase> {};

TEST_P(ApplicationArguments, AreTheSameInProcessAndInAJavaProcess)
{
    std::vector<std::string> in_process, external;
    // Each pass has just one way to start: the VM library alone forces the in-process start,
    // java.exe alone forces a Java process.
    for (unsigned parts : {unsigned{kClientJvm}, unsigned{kJavaExe}}) {
        // A new launcher folder for each pass, because a VM left over from the first pass would
        // win over java.exe in the second. The name hides the fixture's app() within the loop.
        TemporaryDirectory app;
        std::wstring launcher = copy_program(L"BrackmoorVC.exe", app.path(), L"BrackmoorVC.exe");
        ASSERT_TRUE(make_java_home(app.path() + L"\\jre", parts));
        // Both passes write to the same log, so the rows of the first have to go before the second
        // starts.
        DeleteFileW(log_.c_str());
        ProgramRun run = launcher_run();
        // launcher_run prepares the environment; the program and its command line are then
        // replaced by the copy in this pass's folder.
        run.application = launcher;
        run.command_line = quote_argument(launcher) + L" " + GetParam().tail;
        CompletedRun done = run_program(run, {}, 60000);
        ASSERT_TRUE(done.ended) << done.failure;
        std::vector<std::string>& received = parts == kClientJvm ? in_process : external;
        for (const std::string& row : rows()) {
            const std::string key = parts == kClientJvm ? "string=" : "argument=";
            if (row.compare(0, key.size(), key) == 0)
                received.push_back(row.substr(key.size()));
        }
    }
    EXPECT_EQ(in_process, GetParam().arguments) << "in-process";
    EXPECT_EQ(external, GetParam().arguments) << "java.exe";
}

INSTANTIATE_TEST_SUITE_P(
    Tails, ApplicationArguments,
    testing::Values(ArgumentCase{L"--config=\"C:\\My Files\\a.cfg\" next", {"--config=C:\\My Files\\a.cfg", "next"}},
                    ArgumentCase{L"\"two words\" three", {"two words", "three"}},
                    ArgumentCase{L"a\"b c\"d e", {"ab cd", "e"}},
                    ArgumentCase{L"\\\"quoted\\\" x", {"\"quoted\"", "x"}},
                    ArgumentCase{L"a\\\\\\\"b", {"a\\\"b"}},
                    ArgumentCase{L"\"C:\\dir\\\\\" y", {"C:\\dir\\", "y"}},
                    ArgumentCase{L"C:\\dir\\ y", {"C:\\dir\\", "y"}},
                    ArgumentCase{L"\"\" x \"\"", {"", "x", ""}},
                    ArgumentCase{L"   lead  trail   ", {"lead", "trail"}},
                    ArgumentCase{L"one", {"one"}}),
    PrintedCaseName());

// The missing-runtime box: its first paragraph, one line per candidate
// with the path it meant and why it gave no runtime, and what to do.
const char kMissingRuntime[] =
    "A Java Runtime Environment (JRE) or Java Development Kit (JDK) must be available in order to run Brackmoor VC.";
// Repeats the launcher's text word for word, as the box is compared as a whole; a change to the
// message has to be made here too.
const char kRuntimeAdvice[] =
    "Reinstall Brackmoor VC, or set the environment variable JAVA_HOME to the folder of a Java runtime for 64-bit "
    "Windows. To send the details to support, set the environment variable BRACKMOOR_LAUNCHER_TRACE to 1, start "
    "Brackmoor VC again and send the file %TEMP%\\BrackmoorVC-launcher.log.";
constexpr DWORD kNoRuntimeExitCode = 1157;

// `lines` are the finished lines with their numbers, in search order. Each goes on a line of its
// own, and a blank line separates the list from the advice.
std::string missing_runtime_text(const std::vector<std::string>& lines)
{
    std::string text = std::string(kMissingRuntime) + "\r\n\r\nPlaces searched, in this order:";
    for (const std::string& line : lines)
        text += "\r\n" + line;
    return text + "\r\n\r\n" + kRuntimeAdvice;
}

// The system's text for `code` as a line shows it: without its line end,
// its insert filled with `file`.
std::string system_text(DWORD code, const char* file)
{
    char* text = nullptr;
    // There is a single insert, so `code` must be an error whose text refers to no more than %1.
    // The narrow function is used, so `file` is a narrow string as well.
    DWORD_PTR inserts[1] = {reinterpret_cast<DWORD_PTR>(file)};
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                   nullptr, code, LANG_USER_DEFAULT, reinterpret_cast<LPSTR>(&text), 0,
                   reinterpret_cast<va_list*>(inserts));
    // An unknown code leaves the pointer null and gives an empty string.
    std::string words = text != nullptr ? text : "";
    LocalFree(text);
    // System texts end with a line break, which would otherwise split the line in the box.
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
        words.pop_back();
    return words;
}

// The stand-in jvm.dll built for 32-bit Windows.
std::wstring stand_in_32_bit_jvm()
{
    // The 32-bit build lies in a folder next to the test directory, so the last folder name is cut
    // off first.
    std::wstring bin = test_directory();
    return bin.substr(0, bin.find_last_of(L'\\')) + L"\\stand-in-runtime-32\\jvm.dll";
}

TEST_F(Launcher, NoRuntimeAnywhereSaysWhereItLookedAndEndsWithItsOwnCode)
{
    CompletedRun done = run_program(launcher_run(), {"OK"}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, kNoRuntimeExitCode);
    ASSERT_EQ(done.boxes.size(), 1u);
    const MessageBoxSeen& box = done.boxes[0];
    EXPECT_EQ(box.caption, utf8_of(launcher_));
    // An unset variable and an empty registration still get their line, so the list has the same
    // eight places in the same order whatever was found.
    EXPECT_EQ(box.text, missing_runtime_text({
                            "1. The program's folder (" + app() + "): no Java runtime in it (no jvm.dll, no javaw.exe, no java.exe)",
                            "2. Variable JAVA_HOME: not set",
                            "3. Variable JRE_HOME: not set",
                            "4. Variable JDK_HOME: not set",
                            "5. Java registered for this user: no Java runtime registered",
                            "6. Java registered for this computer: no Java runtime registered",
                            "7. javaw.exe on PATH: javaw.exe not found",
                            "8. java.exe on PATH: java.exe not found",
                        }));
    EXPECT_EQ(box.icon, "error");
}

// Each candidate fails its own way, and its line says how.
TEST_F(Launcher, TheMissingRuntimeBoxTellsWhyEachPlaceGaveNoRuntime)
{
    // Beside the launcher a runtime whose Java VM cannot be created.
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kClientJvm));
    // Each of these folders stands for another reason: one exists without a runtime, one holds a
    // 32-bit library, and two are never created.
    std::wstring no_jvm = other_.path() + L"\\no-jvm", jre_32 = other_.path() + L"\\jre32";
    std::wstring missing = other_.path() + L"\\missing", gone = other_.path() + L"\\gone";
    std::wstring broken = other_.path() + L"\\broken\\jvm.dll";
    ASSERT_TRUE(make_directories(no_jvm + L"\\bin"));
    ASSERT_TRUE(make_directories(jre_32 + L"\\bin\\server"));
    ASSERT_TRUE(CopyFileW(stand_in_32_bit_jvm().c_str(), (jre_32 + L"\\bin\\server\\jvm.dll").c_str(), FALSE));
    ASSERT_TRUE(make_directories(other_.path() + L"\\broken"));
    // A text file under the library's name, which Windows refuses to load with
    // ERROR_BAD_EXE_FORMAT.
    ASSERT_TRUE(write_file(broken, "not a library"));
    set_registration(HKEY_CURRENT_USER, L"1.8", nullptr, gone.c_str());
    set_registration(HKEY_LOCAL_MACHINE, L"17", broken.c_str(), nullptr);
    ProgramRun run = launcher_run();
    set(run, L"JVM_FAIL", L"create");
    set(run, L"JAVA_HOME", no_jvm);
    set(run, L"JRE_HOME", jre_32 + L"\\");
    set(run, L"JDK_HOME", missing);
    std::wstring trace = data_.path() + L"\\trace.log";
    set(run, L"BRACKMOOR_LAUNCHER_TRACE", trace);
    CompletedRun done = run_program(run, {"OK"}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, kNoRuntimeExitCode);
    ASSERT_EQ(done.boxes.size(), 1u);
    // The reasons follow the order of the search. The sixth takes its words from the system at run
    // time, since they depend on the language of Windows.
    EXPECT_EQ(done.boxes[0].text,
              missing_runtime_text({
                  "1. The program's folder (" + app() + "): the Java VM could not be created",
                  "2. Variable JAVA_HOME (" + utf8_of(no_jvm) + "): no Java runtime in it (no jvm.dll, no javaw.exe, no java.exe)",
                  "3. Variable JRE_HOME (" + utf8_of(jre_32) +
                      "\\): its jvm.dll is for 32-bit Windows; this program needs a 64-bit Java runtime",
                  "4. Variable JDK_HOME (" + utf8_of(missing) + "): no such folder",
                  "5. Java registered for this user (" + utf8_of(gone) + "): no such folder",
                  // The system's "%1 is not a valid Win32 application." names the file.
                  "6. Java registered for this computer (" + utf8_of(broken) +
                      "): jvm.dll would not load: " + system_text(ERROR_BAD_EXE_FORMAT, "jvm.dll"),
                  "7. javaw.exe on PATH: javaw.exe not found",
                  "8. java.exe on PATH: java.exe not found",
              }));
    EXPECT_EQ(count(rows(), "create "), 1) << "the 64-bit runtime beside the launcher was tried";
    // The trace says what the box says.
    std::string library = utf8_of(jre_32) + "\\bin\\server\\jvm.dll is a library for 32-bit Windows";
    EXPECT_NE(read_file(trace).find(library), std::string::npos) << read_file(trace);
}

TEST_F(Launcher, TheMissingRuntimeBoxNamesAMissingMainClassAndPlacesThatDoNotFit)
{
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kServerJvm));
    // Neither the folder nor the file exists; for a registered library the box says that there is
    // no jvm.dll, not that the folder is missing.
    std::wstring library = other_.path() + L"\\no-such\\jvm.dll";
    set_registration(HKEY_CURRENT_USER, L"17", library.c_str(), nullptr);
    ProgramRun run = launcher_run();
    set(run, L"JVM_FAIL", L"find_class");
    set(run, L"JAVA_HOME", L"C:\\" + std::wstring(300, L'j'));
    // A path of 150 characters is shown cut in the middle.
    std::wstring deep = other_.path() + L"\\" + std::wstring(150 - other_.path().size() - 1, L'd');
    ASSERT_EQ(deep.size(), 150u);
    set(run, L"JDK_HOME", deep);
    CompletedRun done = run_program(run, {"OK"}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, kNoRuntimeExitCode);
    ASSERT_EQ(done.boxes.size(), 1u);
    // The first 33 and the last 64 characters with three dots between them make 100; the tail
    // starts at position 150 - 64 = 86.
    std::string shown_deep = utf8_of(deep.substr(0, 33)) + "..." + utf8_of(deep.substr(150 - 64));
    EXPECT_EQ(done.boxes[0].text,
              missing_runtime_text({
                  "1. The program's folder (" + app() + "): the application's main class is missing",
                  "2. Variable JAVA_HOME: the path is too long",
                  "3. Variable JRE_HOME: not set",
                  "4. Variable JDK_HOME (" + shown_deep + "): no such folder",
                  "5. Java registered for this user (" + utf8_of(library) + "): no jvm.dll",
                  "6. Java registered for this computer: no Java runtime registered",
                  "7. javaw.exe on PATH: javaw.exe not found",
                  "8. java.exe on PATH: java.exe not found",
              }));
}

// A lock file together with a nonzero exit code looks like a crash. Here the file was there before
// the start and no application ran, so the missing-runtime box must be the only one.
TEST_F(Launcher, NoRuntimeWithALockFileLeftFromACrashEndsWithItsCodeWithoutAPrompt)
{
    ASSERT_TRUE(make_directories(data_.path() + L"\\Brackmoor VC"));
    ASSERT_TRUE(write_file(lock_, ""));
    CompletedRun done = run_program(launcher_run(), {"OK"}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, kNoRuntimeExitCode);
    ASSERT_EQ(done.boxes.size(), 1u) << "no crash prompt";
    // The 4 is the length of the two line breaks after the first paragraph; the list of places is
    // left to the other tests.
    EXPECT_EQ(done.boxes[0].text.substr(0, strlen(kMissingRuntime) + 4), std::string(kMissingRuntime) + "\r\n\r\n");
    EXPECT_NE(GetFileAttributesW(lock_.c_str()), INVALID_FILE_ATTRIBUTES) << "the lock file stays";
}

// The launcher ends with the application's exit code, in both starts.
struct ExitCase {
    // Doubles as the test's name, so it has to be unique and without blanks.
    const char* name;
    unsigned parts;       // the Java home beside the launcher
    const wchar_t* code;  // JVM_EXIT
    DWORD expected;
};

// How the case reads in test listings and failures.
void PrintTo(const ExitCase& c, std::ostream* os)
{
    *os << c.name;
}

class ApplicationExitCode : public Launcher, public testing::WithParamInterface<ExitCase> {};

TEST_P(ApplicationExitCode, IsTheLaunchersExitCode)
{
    const ExitCase& c = GetParam();
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", c.parts));
    ProgramRun run = launcher_run();
    set(run, L"JVM_EXIT", c.code);
    CompletedRun done = run_program(run, {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, c.expected);
    // A nonzero code alone is no crash: no lock file was left, so no prompt may appear.
    EXPECT_TRUE(done.boxes.empty());
    auto log = rows();
    EXPECT_EQ(count(log, "exit=" + utf8_of(c.code)), 1);
    // Makes sure that the case took the start it is meant for, since the exit code would look the
    // same in both.
    EXPECT_EQ(count(log, "java image="), c.parts == kJavaExe ? 1 : 0);
}

// 70000 is there to catch a code cut short on its way through the supervisor: in one byte it would
// arrive as 112, in two as 4464.
INSTANTIATE_TEST_SUITE_P(
    Ends, ApplicationExitCode,
    testing::Values(ExitCase{"InProcessZero", kClientJvm, L"0", 0}, ExitCase{"InProcessThree", kClientJvm, L"3", 3},
                    ExitCase{"InProcessBeyondAByte", kClientJvm, L"70000", 70000},
                    ExitCase{"JavaExeZero", kJavaExe, L"0", 0}, ExitCase{"JavaExeThree", kJavaExe, L"3", 3},
                    ExitCase{"JavaExeBeyondAByte", kJavaExe, L"70000", 70000}),
    [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

// The runtime host's search from the directory it inherited (a download
// folder, say), as when it cannot make the launcher's directory its own:
// no runtime is taken from there, nor from beside the launcher. The probe
// runs the search with its directory change left out, or made.
struct InheritedCase {
    const char* name;
    // "stays" leaves the directory change out, "entered" makes it.
    const char* search;  // PROBE_SEARCH
    bool java_home;      // a usable JAVA_HOME elsewhere
    const char* library; // jvm.dll loaded: "own" (beside the probe), "home", or none ""
    bool planted_java;   // the planted javaw.exe/java.exe ran
};

// How the case reads in test listings and failures.
void PrintTo(const InheritedCase& c, std::ostream* os)
{
    *os << c.name;
}

class InheritedDirectory : public Launcher, public testing::WithParamInterface<InheritedCase> {};

TEST_P(InheritedDirectory, GivesNoRuntimeWhenTheHostStaysThere)
{
    const InheritedCase& c = GetParam();
    // The probe is copied next to the jre folder, so that app_ is its own directory just as it is
    // the launcher's in the other tests.
    std::wstring probe = copy_program(L"launcher-probe.exe", app_.path(), L"launcher-probe.exe");
    ASSERT_FALSE(probe.empty());
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kClientJvm));
    // The download folder: a runtime in it, and java programs loose in it.
    ASSERT_TRUE(make_java_home(other_.path(), kClientJvm));
    // Loose in the working directory, because Windows looks for a bare program name there before
    // it goes through PATH.
    ASSERT_TRUE(CopyFileW(stand_in(L"javaw.exe").c_str(), (other_.path() + L"\\javaw.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(stand_in(L"java.exe").c_str(), (other_.path() + L"\\java.exe").c_str(), FALSE));
    TemporaryDirectory home;
    ASSERT_TRUE(make_java_home(home.path(), kClientJvm));
    ProgramRun run = launcher_run();
    run.application = probe;
    run.command_line = quote_argument(probe);
    // The inherited directory is the folder with the planted runtime, not the one the probe lies
    // in.
    run.working_directory = other_.path();
    set(run, L"PROBE_SEARCH", wide_of(c.search));
    if (c.java_home)
        set(run, L"JAVA_HOME", home.path());
    // Added to the names launcher_run already unsets, which must not be lost; either of these two
    // would make the probe do something other than the search.
    run.unset_environment.insert(run.unset_environment.end(), {L"PROBE_START_CHILD", L"PROBE_SUPERVISE"});
    // Neither a library nor a planted program is expected, so the search must end in the error
    // box, which then needs its OK.
    bool missing = std::string(c.library).empty() && !c.planted_java;
    CompletedRun done = run_program(run, missing ? std::vector<const char*>{"OK"} : std::vector<const char*>{},
                                    60000);
    ASSERT_TRUE(done.ended) << done.failure;
    auto log = rows();
    std::string library = first_after(log, "library=");
    std::string expected = std::string(c.library) == "own" ? app("\\jre\\bin\\client\\jvm.dll")
                           : std::string(c.library) == "home"  ? utf8_of(home.path()) + "\\bin\\client\\jvm.dll"
                                                               : "<none>";
    EXPECT_EQ(library, expected);
    EXPECT_EQ(first_after(log, "java image=") != "<none>", c.planted_java) << first_after(log, "java image=");
    if (missing) {
        EXPECT_EQ(done.exit_code, kNoRuntimeExitCode);
        // The program's folder and the two PATH searches are given up for the same reason, as all
        // three depend on the working directory. The places named by full paths are still looked
        // at.
        EXPECT_EQ(done.boxes[0].text,
                  missing_runtime_text({
                      "1. The program's folder (" + app() + "): could not be made the working folder",
                      "2. Variable JAVA_HOME: not set",
                      "3. Variable JRE_HOME: not set",
                      "4. Variable JDK_HOME: not set",
                      "5. Java registered for this user: no Java runtime registered",
                      "6. Java registered for this computer: no Java runtime registered",
                      "7. javaw.exe on PATH: not tried: the program's folder could not be made the working folder",
                      "8. java.exe on PATH: not tried: the program's folder could not be made the working folder",
                  }));
    }
}

// No row expects the planted programs to run. The last one sets JAVA_HOME as well, so that finding
// the probe's own runtime shows its precedence.
INSTANTIATE_TEST_SUITE_P(
    Searches, InheritedDirectory,
    testing::Values(InheritedCase{"StaysAndJavaHomeIsTaken", "stays", true, "home", false},
                    InheritedCase{"StaysAndNothingElseGivesTheMessage", "stays", false, "", false},
                    InheritedCase{"EnteredOwnDirectoryIsSearchedFirst", "entered", true, "own", false}),
    [](const testing::TestParamInfo<InheritedCase>& info) { return std::string(info.param.name); });

// The supervisor.
TEST_F(Launcher, ACrashWithTheLockFileOffersARelaunchAndYesStartsAgain)
{
    // The counter allows one crash, so the start after Yes ends normally and its 0 is the exit
    // code of the whole run.
    CompletedRun done = run_program(crashing_once_run(kClientJvm, L"same tail"), {"Yes"}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    const MessageBoxSeen& prompt = done.boxes[0];
    EXPECT_EQ(prompt.caption, utf8_of(launcher_));
    EXPECT_EQ(prompt.text, "Ouch, it seems Brackmoor VC has crashed!\r\n\r\nRelaunch it?");
    EXPECT_EQ(prompt.icon, "warning");
    EXPECT_EQ(prompt.buttons, (std::vector<std::string>{"Yes", "No"}));
    auto log = rows();
    // Both starts write to the same log, so everything the application does at its start is there
    // twice.
    EXPECT_EQ(count(log, "create "), 2) << "Yes starts the application again";
    EXPECT_EQ(count(log, "string=same"), 2) << "with the same arguments";
    // Deleted before the second start; a lock file still there would count as one from before and
    // hide a further crash.
    EXPECT_EQ(GetFileAttributesW(lock_.c_str()), INVALID_FILE_ATTRIBUTES) << "the lock file is deleted";
}

TEST_F(Launcher, NoAfterACrashDeletesTheLockFileAndEnds)
{
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kClientJvm));
    ProgramRun run = launcher_run();
    set(run, L"JVM_LOCK", L"1");
    set(run, L"JVM_EXIT", L"9");
    CompletedRun done = run_program(run, {"No"}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 9u) << "the crashed application's code";
    EXPECT_EQ(count(rows(), "create "), 1);
    EXPECT_EQ(GetFileAttributesW(lock_.c_str()), INVALID_FILE_ATTRIBUTES);
}

struct QuietEnd {
    const char* name;
    // Null leaves JVM_EXIT unset, so main returns by itself and the launcher's code has to be 0.
    const wchar_t* exit_code;  // null: main returns
    bool lock;
    DWORD expected;            // the launcher's exit code
};

// How the case reads in test listings and failures.
void PrintTo(const QuietEnd& c, std::ostream* os)
{
    *os << c.name;
}

class NoPrompt : public Launcher, public testing::WithParamInterface<QuietEnd> {};

TEST_P(NoPrompt, WithoutACrashAndItsLockFile)
{
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kClientJvm));
    ProgramRun run = launcher_run();
    if (GetParam().exit_code != nullptr)
        set(run, L"JVM_EXIT", GetParam().exit_code);
    if (GetParam().lock)
        set(run, L"JVM_LOCK", L"1");
    // No button is named, as no box is expected in any of these cases.
    CompletedRun done = run_program(run, {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, GetParam().expected);
    EXPECT_EQ(count(rows(), "create "), 1);
}

// Each row lacks one of the two signs of a crash: the first and the last have the lock file but
// end with 0, the second ends with 7 but leaves no lock file.
INSTANTIATE_TEST_SUITE_P(Ends, NoPrompt,
                         testing::Values(QuietEnd{"ExitZeroWithLock", L"0", true, 0},
                                         QuietEnd{"CrashWithoutLock", L"7", false, 7},
                                         QuietEnd{"MainReturnsWithLock", nullptr, true, 0}),
                         [](const testing::TestParamInfo<QuietEnd>& info) { return std::string(info.param.name); });

// Another instance's lock file: no crash test, but the application is
// waited for and its code comes through, in either start.
class LockBeforeTheStart : public Launcher, public testing::WithParamInterface<unsigned> {};

TEST_P(LockBeforeTheStart, GivesNoPromptButTheApplicationsExitCode)
{
    // The parameter is the content of the Java home, which decides between the in-process start
    // and a Java process.
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", GetParam()));
    ASSERT_TRUE(make_directories(data_.path() + L"\\Brackmoor VC"));
    // Made before the launcher starts, so the file cannot be a sign that this run's application
    // crashed.
    ASSERT_TRUE(write_file(lock_, ""));
    ProgramRun run = launcher_run();
    set(run, L"JVM_EXIT", L"5");
    CompletedRun done = run_program(run, {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 5u) << "the application's code, after waiting for it";
    EXPECT_TRUE(done.boxes.empty()) << "no crash prompt";
    EXPECT_EQ(count(rows(), "exit=5"), 1);
    // The file belongs to the other instance, so this run must not delete it.
    EXPECT_NE(GetFileAttributesW(lock_.c_str()), INVALID_FILE_ATTRIBUTES) << "the lock file stays";
}

INSTANTIATE_TEST_SUITE_P(Starts, LockBeforeTheStart, testing::Values(kClientJvm, kJavaExe),
                         [](const testing::TestParamInfo<unsigned>& info) {
                             // The names are tied to the two values of the table; any other value
                             // would be called "External" too.
                             return info.param == kClientJvm ? "InProcess" : "External";
                         });

TEST_F(Launcher, ALockPathThatIsADirectoryCountsAsNoLockFile)
{
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kClientJvm));
    // Makes a folder of the lock file's name. It exists for a plain check of the path, so the
    // launcher has to tell a folder from a file; if it did not, the exit code 4 would bring up the
    // prompt.
    ASSERT_TRUE(make_directories(lock_));
    ProgramRun run = launcher_run();
    set(run, L"JVM_EXIT", L"4");
    CompletedRun done = run_program(run, {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 4u);
    EXPECT_EQ(count(rows(), "exit=4"), 1);
}

// LOCALAPPDATA's value, or null for unset.
class UnusableLocalAppData : public Launcher, public testing::WithParamInterface<const wchar_t*> {};

TEST_P(UnusableLocalAppData, NeverGivesAPrompt)
{
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kClientJvm));
    ProgramRun run = launcher_run();
    set(run, L"JVM_LOCK", L"1");
    set(run, L"JVM_EXIT", L"6");
    // launcher_run has already set the variable, so its entry is taken out first; otherwise the
    // list would hold two values, or a set and an unset of the same name.
    run.set_environment.erase(std::remove_if(run.set_environment.begin(), run.set_environment.end(),
                                             [](const auto& v) { return v.first == L"LOCALAPPDATA"; }),
                              run.set_environment.end());
    if (GetParam() != nullptr)
        set(run, L"LOCALAPPDATA", GetParam());
    else
        run.unset_environment.push_back(L"LOCALAPPDATA");
    CompletedRun done = run_program(run, {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 6u);
    EXPECT_EQ(count(rows(), "exit=6"), 1);
}

// 268 characters, above the 260 of MAX_PATH. The string lives at namespace scope because the test
// parameter is just a pointer into it.
const std::wstring kLongFolder = L"C:\\" + std::wstring(265, L'l');
INSTANTIATE_TEST_SUITE_P(Values, UnusableLocalAppData, testing::Values(nullptr, L"", kLongFolder.c_str()),
                         [](const testing::TestParamInfo<const wchar_t*>& info) {
                             // Named by position, as null and the long path would not make usable
                             // names; the order has to match the values above.
                             return info.index == 0 ? "Unset" : info.index == 1 ? "Empty" : "Over260";
                         });

TEST_F(Launcher, AnExternalApplicationIsResumedAndWatchedByTheSupervisor)
{
    // The runtime host ends with 0 as soon as it has reported java.exe: the
    // prompt shows that the supervisor waited for java.exe itself.
    CompletedRun done = run_program(crashing_once_run(kJavaExe, L"x"), {"No"}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    // Had the supervisor followed only the runtime host, the code would be the host's 0 and no
    // prompt would have come.
    EXPECT_EQ(done.exit_code, 3u) << "java.exe's code";
    EXPECT_EQ(done.boxes[0].text, "Ouch, it seems Brackmoor VC has crashed!\r\n\r\nRelaunch it?");
    auto log = rows();
    // No was pressed, so the application must not have been started a second time.
    EXPECT_EQ(count(log, "crash"), 1);
    EXPECT_EQ(first_after(log, "java image="), app("\\jre\\bin\\java.exe"));
}

}  // namespace
