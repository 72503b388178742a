// BrackmoorVC.exe where paths hold characters outside code page 1252: the
// launcher installed in such a folder, Java homes and the lock file's
// folder in one; paths that fit in 260 characters but not in 260 bytes;
// and the build without the UTF-8 code page beside look-alike decoys,
// which must never run or load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_options.h"
#include "java_homes.h"
#include "launcher_run.h"
#include "programs.h"
#include "script_paths.h"

namespace {

const wchar_t kRegistration[] = L"Software\\JavaSoft\\Java Runtime Environment";

class LauncherPaths : public testing::Test {
protected:
    void SetUp() override { clear_registrations(); }
    void TearDown() override { clear_registrations(); }
    // Both hives are cleared, before a test as well as after it, so that a Java registered on the
    // machine is not found in place of the home under test. The results go unchecked because
    // deleting a key that is not there fails too.
    static void clear_registrations()
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\JavaSoft");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\JavaSoft");
    }

    // `program` (a build of the launcher) copied into `directory` as BrackmoorVC.exe.
    std::wstring install(const std::wstring& directory, const wchar_t* program = L"BrackmoorVC.exe")
    {
        // EXPECT, because a gtest ASSERT returns without a value and so cannot stand in a function
        // that returns a string. A caller that must not go on after a failed copy checks the
        // returned path for emptiness.
        EXPECT_TRUE(make_directories(directory));
        return copy_program(program, directory, L"BrackmoorVC.exe");
    }

    ProgramRun launcher_run(const std::wstring& launcher, const std::wstring& arguments = L"")
    {
        return launcher_as_started(launcher, arguments, data_.path(), log_);
    }

    std::vector<std::string> rows() { return log_rows(log_); }

    TemporaryDirectory base_, data_;
    // Initialized from data_, so it must stay declared after it: members are built in the order of
    // their declaration.
    std::wstring log_ = data_.path() + L"\\runtime.log";
};

class LauncherInScript : public LauncherPaths, public testing::WithParamInterface<ScriptCase> {
protected:
    // The leading part keeps the folders of one test apart: "app", "jdk" and "local" each stand
    // before the same script text under base_.
    std::wstring folder(const wchar_t* part) { return base_.path() + L"\\" + part + L" " + GetParam().folder; }
};

TEST_P(LauncherInScript, ARuntimeBesideItGetsEveryPathByteForByteAndTheArgumentsInUtf16)
{
    std::wstring app = folder(L"app");
    std::wstring launcher = install(app);
    // The home offers both a jvm.dll and a java.exe; the library= row below shows that the
    // launcher took the in-process start.
    ASSERT_TRUE(make_java_home(app + L"\\jre", kServerJvm | kJavaExe));
    std::wstring argument = std::wstring(GetParam().folder) + L"\\file.txt";
    CompletedRun done = run_program(launcher_run(launcher, quote_argument(argument) + L" plain"), {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    auto log = rows();
    EXPECT_EQ(first_after(log, "library="), utf8_of(app + L"\\jre\\bin\\server\\jvm.dll"));
    EXPECT_EQ(rows_after(log, "option="), expected_jvm_options(utf8_of(app + L"\\native")));
    EXPECT_EQ(first_after(log, "main cwd="), utf8_of(app));
    EXPECT_EQ(rows_after(log, "string="), (std::vector<std::string>{utf8_of(argument), "plain"}));
    // What precedes the runtime's folder in PATH depends on the machine, so only the end is
    // compared. The leading semicolon makes the folder an entry of its own, not the tail of a
    // longer one. The size is asserted first because the unsigned subtraction would wrap on a
    // shorter path.
    std::string path = first_after(log, "path="), bin = ";" + utf8_of(app + L"\\jre\\bin");
    ASSERT_GE(path.size(), bin.size());
    EXPECT_EQ(path.substr(path.size() - bin.size()), bin);
}

TEST_P(LauncherInScript, JavaHomeAndTheRegistryNameSuchFolders)
{
    std::wstring launcher = install(base_.path() + L"\\app");
    std::wstring home = folder(L"jdk");
    ASSERT_TRUE(make_java_home(home, kClientJvm));
    ProgramRun run = launcher_run(launcher);
    run.set_environment.push_back({L"JAVA_HOME", home});
    CompletedRun done = run_program(run, {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(first_after(rows(), "library="), utf8_of(home + L"\\bin\\client\\jvm.dll"));

    // Both runs expect the same library row, so a row left from the JAVA_HOME run would let the
    // registry run pass without loading anything.
    DeleteFileW(log_.c_str());
    std::wstring version = L"1.8", subkey = std::wstring(kRegistration) + L"\\" + version;
    // CurrentVersion names the subkey that holds JavaHome. The size of a REG_SZ value is in bytes
    // and includes the terminating null: "1.8" gives (3 + 1) * 2 = 8.
    RegSetKeyValueW(HKEY_CURRENT_USER, kRegistration, L"CurrentVersion", REG_SZ, version.c_str(),
                    static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t)));
    RegSetKeyValueW(HKEY_CURRENT_USER, subkey.c_str(), L"JavaHome", REG_SZ, home.c_str(),
                    static_cast<DWORD>((home.size() + 1) * sizeof(wchar_t)));
    // A fresh launcher_run, without the JAVA_HOME entry added to `run` above, so that the registry
    // has to lead to the home.
    done = run_program(launcher_run(launcher), {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(first_after(rows(), "library="), utf8_of(home + L"\\bin\\client\\jvm.dll"));
}

TEST_P(LauncherInScript, TheExternalStartGetsTheExactCommandLine)
{
    std::wstring app = folder(L"app");
    std::wstring launcher = install(app);
    // With only javaw.exe in the home there is no jvm.dll to load, which leaves the external
    // start.
    ASSERT_TRUE(make_java_home(app + L"\\jre", kJavawExe));
    std::wstring argument = quote_argument(GetParam().folder);
    CompletedRun done = run_program(launcher_run(launcher, argument), {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    auto log = rows();
    EXPECT_EQ(first_after(log, "java image="), utf8_of(app + L"\\jre\\bin\\javaw.exe"));
    std::string native = utf8_of(app + L"\\native");
    // The first word is java.exe although the image is javaw.exe, which is why the image is
    // checked from its own row. The argument must end the line in the form quote_argument gave it,
    // while the argument= row holds the plain folder name.
    std::string expected =
        "java.exe -Djava.class.path=lib\\felix.jar;qm-bundles\\qm-launcher.jar;qm-bundles\\util.jar;lib "
        "\"-Dfelix.config.properties=file:./lib/felix.client.run.properties\" "
        "\"-Djava.util.logging.config.file=lib/logging.properties\" \"-Djava.library.path=" +
        native + "\" \"-Djna.library.path=" + native +
        "\" \"-Dquillmere.QM_HOME_DIR_NAME=Brackmoor VC\" quillmere.launcher.Quillmere " + utf8_of(argument);
    EXPECT_EQ(first_after(log, "line="), expected);
    EXPECT_EQ(rows_after(log, "argument="), std::vector<std::string>{utf8_of(GetParam().folder)});
}

TEST_P(LauncherInScript, ACrashWithTheLockFileInSuchAFolderBringsThePrompt)
{
    std::wstring app = folder(L"app"), local = folder(L"local");
    std::wstring launcher = install(app);
    ASSERT_TRUE(make_directories(local));
    ASSERT_TRUE(make_java_home(app + L"\\jre", kClientJvm));
    std::wstring counter = data_.path() + L"\\crashes.txt";
    ASSERT_TRUE(write_file(counter, "1"));
    ProgramRun run = launcher_run(launcher);
    // This assignment replaces the whole list instead of adding to it, so JVM_LOG has to be named
    // again for rows() to find the log.
    run.set_environment = {{L"JVM_LOG", log_}, {L"LOCALAPPDATA", local}, {L"JVM_CRASHES", counter}};
    // Answering No must end the matter: one box and one crash row together show that no second
    // start followed.
    CompletedRun done = run_program(run, {"No"}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    ASSERT_EQ(done.boxes.size(), 1u);
    EXPECT_EQ(done.boxes[0].caption, utf8_of(launcher));
    EXPECT_EQ(done.boxes[0].text, "Ouch, it seems Brackmoor VC has crashed!\r\n\r\nRelaunch it?");
    EXPECT_EQ(count(rows(), "crash"), 1);
    EXPECT_EQ(GetFileAttributesW((local + L"\\Brackmoor VC\\.lock").c_str()), INVALID_FILE_ATTRIBUTES)
        << "No deletes the lock file";
}

INSTANTIATE_TEST_SUITE_P(Scripts, LauncherInScript, testing::ValuesIn(kScriptCases),
                         [](const testing::TestParamInfo<ScriptCase>& info) { return script_case_name(info.param); });

// 260 characters or fewer, more than 260 bytes: never cut and used.
TEST_F(LauncherPaths, ALauncherPathLongerThan260BytesStartsNothing)
{
    std::wstring app = long_in_bytes_folder(base_.path(), 16);
    std::wstring launcher = install(app);
    ASSERT_FALSE(launcher.empty());
    // These two checks prove the case is the intended one. For example, a path of 160 characters,
    // 60 of them taking three bytes in UTF-8, has 100 + 180 = 280 bytes.
    ASSERT_LE(launcher.size(), 260u);
    ASSERT_GT(utf8_of(launcher).size(), 260u);
    // A home with both kinds of runtime, so that an empty log comes from the launcher's long path
    // and not from a lack of Java.
    ASSERT_TRUE(make_java_home(app + L"\\jre", kClientJvm | kJavaExe));
    CompletedRun done = run_program(launcher_run(launcher), {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    EXPECT_TRUE(done.boxes.empty());
    EXPECT_TRUE(rows().empty()) << "a runtime was started";
}

TEST_F(LauncherPaths, AJavaHomeLongerThan260BytesIsPassedOverWithItsCode)
{
    std::wstring launcher = install(base_.path() + L"\\app");
    std::wstring home = long_in_bytes_folder(base_.path(), 0);
    ASSERT_GT(utf8_of(home).size(), 260u);
    ASSERT_TRUE(make_java_home(home, kClientJvm));
    std::wstring trace = data_.path() + L"\\trace.log";
    ProgramRun run = launcher_run(launcher);
    run.set_environment.push_back({L"JAVA_HOME", home});
    run.set_environment.push_back({L"BRACKMOOR_LAUNCHER_TRACE", trace});
    // Keeps a Java folder on the machine's own PATH from supplying a runtime once JAVA_HOME is
    // passed over.
    run.set_environment.push_back({L"PATH", L"C:\\windows\\system32"});
    CompletedRun done = run_program(run, {"OK"}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.boxes.size(), 1u) << "the missing-runtime message";
    EXPECT_EQ(count(rows(), "library="), 0) << "a cut Java home was used";
    std::string text = read_file(trace);
    // The blank after the 8 belongs to the match: without it a code such as 80 would pass as well.
    EXPECT_NE(text.find("JAVA_HOME is longer than 260 bytes: 8 "), std::string::npos) << text;
}

// Best fit: in code page 1252 the system's ANSI functions write "Ĝ" as "G"
// and full-width letters as ASCII. The build without the UTF-8 code page
// runs so here, beside decoys of those names: they never run or load. The
// UTF-8 build takes the right ones.
struct DecoyCase {
    const char* name;
    const wchar_t* real;
    // What best fit makes of `real`. The tests add the same ASCII ending to both, so "Ĝjdk" stands
    // beside "Gjdk".
    const wchar_t* decoy;
};

void PrintTo(const DecoyCase& c, std::ostream* os)
{
    *os << c.name;
}

class LookAlike : public LauncherPaths, public testing::WithParamInterface<DecoyCase> {};

TEST_P(LookAlike, LauncherFolderDecoyNeverRuns)
{
    std::wstring real = base_.path() + L"\\" + GetParam().real + L"a";
    std::wstring decoy = base_.path() + L"\\" + GetParam().decoy + L"a";
    ASSERT_TRUE(make_directories(decoy));
    ASSERT_TRUE(CopyFileW(stand_in(L"java.exe").c_str(), (decoy + L"\\BrackmoorVC.exe").c_str(), FALSE));
    ASSERT_TRUE(make_java_home(decoy + L"\\jre", kClientJvm));
    for (const wchar_t* program : {L"BrackmoorVC-legacy-cp.exe", L"BrackmoorVC.exe"}) {
        DeleteFileW(log_.c_str());
        std::wstring launcher = install(real, program);
        ASSERT_FALSE(launcher.empty());
        ASSERT_TRUE(make_java_home(real + L"\\jre", kClientJvm));
        CompletedRun done = run_program(launcher_run(launcher), {}, 60000);
        ASSERT_TRUE(done.ended) << done.failure;
        auto log = rows();
        EXPECT_EQ(count(log, "java image="), 0) << utf8_of(program) << ": the decoy launcher ran";
        bool utf8 = std::wstring(program) == L"BrackmoorVC.exe";
        EXPECT_EQ(first_after(log, "library="), utf8 ? utf8_of(real + L"\\jre\\bin\\client\\jvm.dll") : "<none>")
            << utf8_of(program);
    }
}

TEST_P(LookAlike, JavaHomeDecoyNeverLoads)
{
    std::wstring real = base_.path() + L"\\" + GetParam().real + L"jdk";
    std::wstring decoy = base_.path() + L"\\" + GetParam().decoy + L"jdk";
    ASSERT_TRUE(make_java_home(real, kClientJvm));
    ASSERT_TRUE(make_java_home(decoy, kClientJvm));
    for (const wchar_t* program : {L"BrackmoorVC-legacy-cp.exe", L"BrackmoorVC.exe"}) {
        DeleteFileW(log_.c_str());
        // Each build gets its own folder with no jre beside it, so JAVA_HOME is what decides.
        std::wstring launcher = install(base_.path() + L"\\app " + program, program);
        ProgramRun run = launcher_run(launcher);
        run.set_environment.push_back({L"JAVA_HOME", real});
        run.set_environment.push_back({L"PATH", L"C:\\windows\\system32"});
        bool utf8 = std::wstring(program) == L"BrackmoorVC.exe";
        // The legacy build refuses the home and shows a box, answered with OK; the UTF-8 build
        // needs no answer. Both vectors are spelled out because a braced list cannot be an operand
        // of the conditional operator.
        CompletedRun done = run_program(run, utf8 ? std::vector<const char*>{} : std::vector<const char*>{"OK"}, 60000);
        ASSERT_TRUE(done.ended) << done.failure;
        EXPECT_EQ(first_after(rows(), "library="), utf8 ? utf8_of(real + L"\\bin\\client\\jvm.dll") : "<none>")
            << utf8_of(program);
    }
}

// Escapes keep the names independent of the encoding the compiler assumes for this source. The
// second pair is a full-width "J" and "o", whose best fit is the ASCII "Jo".
INSTANTIATE_TEST_SUITE_P(Decoys, LookAlike,
                         testing::Values(DecoyCase{"CircumflexG", L"\u011C", L"G"},
                                         DecoyCase{"FullWidth", L"\uFF2A\uFF4F", L"Jo"}),
                         [](const testing::TestParamInfo<DecoyCase>& info) { return std::string(info.param.name); });

}  // namespace
