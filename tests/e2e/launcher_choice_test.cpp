// BrackmoorVC.exe choosing and following a runtime: a launcher built for
// Java 17 to 21 passes over other versions, an application that starts
// the launcher again is supervised, and the crash prompt names HotSpot's
// crash report.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "java_homes.h"
#include "owners.h"
#include "launcher_run.h"
#include "programs.h"

namespace {

// Matches `part` as plain text anywhere in a row, and a row counts once however often it holds
// `part`. The tests compare the result with an exact number, so `part` has to be specific enough
// that no other row contains it.
int count_rows(const std::vector<std::string>& rows, const std::string& part)
{
    int n = 0;
    for (const std::string& row : rows)
        n += row.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// Shared set-up for the launcher tests. A test calls use_launcher first, since launcher_run builds
// its command from launcher_, which is empty until then. Homes go into homes_, apart from the
// launcher's folder app_, so that a runtime in homes_ is reached through a variable the test sets
// and not by lying beside the launcher.
class RuntimeChoice : public testing::Test {
protected:
    // The launcher under test, copied as BrackmoorVC.exe.
    void use_launcher(const wchar_t* built)
    {
        launcher_ = copy_program(built, app_.path(), L"BrackmoorVC.exe");
        // ASSERT macros work only in functions returning void, so the path is handed on in
        // launcher_ rather than returned.
        ASSERT_FALSE(launcher_.empty());
    }
    ProgramRun launcher_run(const std::wstring& arguments = L"")
    {
        ProgramRun run = launcher_as_started(launcher_, arguments, data_.path(), log_);
        // The launcher's own trace goes to a file of its own, apart from the runtime's log in
        // log_, so rows() and trace_rows() can be checked separately.
        run.set_environment.push_back({L"BRACKMOOR_LAUNCHER_TRACE", trace_});
        return run;
    }
    // A Java home with a client jvm.dll (with the version resource of Java
    // 11.0.21 when `versioned`) and, unless null, a release file declaring
    // `version`.
    std::wstring home(const wchar_t* name, const char* version, bool versioned = false)
    {
        std::wstring path = homes_.path() + L"\\" + name;
        // EXPECT and not ASSERT here and below, because this function returns a value.
        EXPECT_TRUE(make_java_home(path, kClientJvm));
        if (versioned) {
            std::wstring built = stand_in(L"jvm.dll");
            built.replace(built.rfind(L"stand-in-runtime"), 16, L"stand-in-runtime-11");
            // FALSE lets the copy overwrite the jvm.dll that make_java_home has just put there.
            EXPECT_TRUE(CopyFileW(built.c_str(), (path + L"\\bin\\client\\jvm.dll").c_str(), FALSE));
        }
        if (version != nullptr) {
            // The version stands in quotes in the file: "17.0.9" gives the line
            // JAVA_VERSION="17.0.9".
            EXPECT_TRUE(write_file(path + L"\\release",
                                   "IMPLEMENTOR=\"Test\"\nJAVA_VERSION=\"" + std::string(version) + "\"\n"));
        }
        return path;
    }
    std::vector<std::string> rows() { return log_rows(log_); }
    std::vector<std::string> trace_rows() { return log_rows(trace_); }

    TemporaryDirectory app_, data_, homes_;
    std::wstring launcher_;
    // Both initializers call data_.path(), and members are initialized in the order they are
    // declared, so data_ has to stay above this line.
    std::wstring log_ = data_.path() + L"\\runtime.log", trace_ = data_.path() + L"\\launcher.log";
};

struct VersionCase {
    const char* name;
    const char* java_home;  // JAVA_HOME's release file version; null: none
    bool taken;             // JAVA_HOME starts the application; else JRE_HOME (21.0.1) does
    bool versioned = false;  // JAVA_HOME's jvm.dll declares Java 11.0.21 in its version resource
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages instead of the bytes of the struct.
void PrintTo(const VersionCase& c, std::ostream* os)
{
    *os << c.name;
}

class JavaVersions : public RuntimeChoice, public testing::WithParamInterface<VersionCase> {};

// JAVA_HOME holds the runtime under test and JRE_HOME one that is in range, so a runtime starts
// whichever way the case goes. That is why no box is answered and the exit code is 0 in all cases;
// the path in the library= row tells which home was taken.
TEST_P(JavaVersions, OutsideTheLaunchersRangeArePassedOver)
{
    use_launcher(L"BrackmoorVC-java-17-21.exe");
    const VersionCase& c = GetParam();
    std::wstring first = home(L"first", c.java_home, c.versioned), second = home(L"second", "21.0.1+12-LTS");
    ProgramRun run = launcher_run();
    run.set_environment.push_back({L"JAVA_HOME", first});
    run.set_environment.push_back({L"JRE_HOME", second});
    CompletedRun done = run_program(run, {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    EXPECT_TRUE(done.boxes.empty());
    std::vector<std::string> libraries = rows_after(rows(), "library=");
    ASSERT_EQ(libraries.size(), 1u) << "one runtime loaded, no other tried";
    EXPECT_EQ(libraries[0], utf8_of((c.taken ? first : second) + L"\\bin\\client\\jvm.dll"));
    std::vector<std::string> trace = trace_rows();
    // Both versioned cases have a jvm.dll that declares 11.0.21. Without a release file that
    // number is used and the home is passed over; with a release file saying 17.0.9 the file wins
    // and the home is taken.
    if (c.versioned) {
        EXPECT_EQ(count_rows(trace, c.java_home == nullptr ? "runtime version 11.0.21, from the version resource of"
                                                           : "runtime version 17.0.9, from "),
                  1);
    } else if (c.java_home == nullptr) {
        EXPECT_EQ(count_rows(trace, "unknown (no release file with JAVA_VERSION, no version resource): taken"), 1);
    } else if (!c.taken) {
        EXPECT_EQ(count_rows(trace, std::string("Java ") + c.java_home), 1) << "the trace says why";
    }
}

// Both ends of the range are included: 17.0.9 passes at the lower end, and 21-ea counts as 21 at
// the upper. A version that cannot be found, or cannot be read as a number ("seventeen"), does not
// rule a home out. Cases that are taken with a release file and no version resource are checked by
// the library row alone.
INSTANTIATE_TEST_SUITE_P(Versions, JavaVersions,
                         testing::Values(VersionCase{"TooOld", "11.0.21", false},
                                         VersionCase{"OldScheme", "1.8.0_392", false},
                                         VersionCase{"TooNew", "25", false},
                                         VersionCase{"Oldest", "17.0.9", true},
                                         VersionCase{"EarlyAccessOfNewest", "21-ea", true},
                                         VersionCase{"Unknown", nullptr, true},
                                         VersionCase{"Unreadable", "seventeen", true},
                                         VersionCase{"OldInItsVersionResource", nullptr, false, true},
                                         VersionCase{"ReleaseFileBeforeVersionResource", "17.0.9", true, true}),
                         [](const testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

struct BoxCase {
    const char* name;
    const char* version;
    const char* reason;
};

void PrintTo(const BoxCase& c, std::ostream* os)
{
    *os << c.name;
}

class VersionReason : public RuntimeChoice, public testing::WithParamInterface<BoxCase> {};

// The only home offered is out of range, so the launcher ends with its missing-runtime box. The
// box must give the version as the reason on the line of JAVA_HOME, the second place in its list.
TEST_P(VersionReason, IsTheLineOfThatPlace)
{
    use_launcher(L"BrackmoorVC-java-17-21.exe");
    std::wstring only = home(L"only", GetParam().version);
    ProgramRun run = launcher_run();
    run.set_environment.push_back({L"JAVA_HOME", only});
    // Replaces the whole PATH, so that a Java installed on the test machine cannot be found there
    // and started, in which case no box would come.
    run.set_environment.push_back({L"PATH", L"C:\\windows\\system32"});
    CompletedRun done = run_program(run, {"OK"}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, static_cast<DWORD>(ERROR_DLL_NOT_FOUND));
    ASSERT_EQ(done.boxes.size(), 1u);
    // The line breaks on both sides make the search match the whole line, so extra text after the
    // reason would fail the test.
    std::string line = "\r\n2. Variable JAVA_HOME (" + utf8_of(only) + "): " + GetParam().reason + "\r\n";
    EXPECT_NE(done.boxes[0].text.find(line), std::string::npos) << done.boxes[0].text;
    EXPECT_TRUE(rows_after(rows(), "library=").empty()) << "the runtime was not loaded";
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, VersionReason,
    testing::Values(BoxCase{"TooOld", "11.0.21", "Java 11.0.21: Brackmoor VC needs Java 17 or later"},
                    BoxCase{"TooNew", "25", "Java 25: Brackmoor VC needs Java 21 or earlier"}),
    [](const testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// On PATH the version comes from the release file above the bin folder the
// program was found in.
struct PathCase {
    const char* name;
    const char* version;
    // true: javaw.exe starts the application; false: neither program is started and the box gives
    // the reason for both.
    bool taken;
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}

class JavaOnPath : public RuntimeChoice, public testing::WithParamInterface<PathCase> {};

TEST_P(JavaOnPath, IsJudgedByTheReleaseFileAboveItsBin)
{
    use_launcher(L"BrackmoorVC-java-17-21.exe");
    std::wstring on_path = homes_.path() + L"\\on-path";
    // Asks for the two programs and not for a jvm.dll, as this test is about starting a program
    // found on PATH.
    ASSERT_TRUE(make_java_home(on_path, kJavawExe | kJavaExe));
    ASSERT_TRUE(write_file(on_path + L"\\release", "JAVA_VERSION=\"" + std::string(GetParam().version) + "\"\n"));
    wchar_t path[8192] = L"";
    GetEnvironmentVariableW(L"PATH", path, 8192);
    ProgramRun run = launcher_run();
    // Put in front of the existing PATH, so this bin folder is searched before any other Java
    // there.
    run.set_environment.push_back({L"PATH", on_path + L"\\bin;" + path});
    // The vector types are spelled out because a bare braced list cannot be an operand of the
    // conditional operator.
    CompletedRun done =
        run_program(run, GetParam().taken ? std::vector<const char*>{} : std::vector<const char*>{"OK"}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    std::vector<std::string> images = rows_after(rows(), "java image=");
    if (GetParam().taken) {
        EXPECT_EQ(done.exit_code, 0u);
        EXPECT_TRUE(done.boxes.empty());
        // Exactly one row: javaw.exe comes before java.exe, and once it has run java.exe is not
        // started as well.
        EXPECT_EQ(images, (std::vector<std::string>{utf8_of(on_path + L"\\bin\\javaw.exe")}));
        return;
    }
    EXPECT_EQ(done.exit_code, static_cast<DWORD>(ERROR_DLL_NOT_FOUND));
    EXPECT_TRUE(images.empty()) << "neither program was started";
    ASSERT_EQ(done.boxes.size(), 1u);
    const std::string reason = ": Java 11.0.21: Brackmoor VC needs Java 17 or later";
    EXPECT_NE(done.boxes[0].text.find("\r\n7. javaw.exe on PATH" + reason + "\r\n"), std::string::npos)
        << done.boxes[0].text;
    EXPECT_NE(done.boxes[0].text.find("\r\n8. java.exe on PATH" + reason + "\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Versions, JavaOnPath,
                         testing::Values(PathCase{"TooOld", "11.0.21", false}, PathCase{"InRange", "17.0.9", true}),
                         [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST_F(RuntimeChoice, ALauncherWithoutARangeTakesAnyVersionAndReadsNone)
{
    use_launcher(L"BrackmoorVC.exe");
    std::wstring old = home(L"old", "1.8.0_392");
    ProgramRun run = launcher_run();
    run.set_environment.push_back({L"JAVA_HOME", old});
    CompletedRun done = run_program(run, {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(first_after(rows(), "library="), utf8_of(old + L"\\bin\\client\\jvm.dll"));
    // Without a range the version is not even looked up, so the trace has no such row, although
    // the home has a release file.
    EXPECT_EQ(count_rows(trace_rows(), "runtime version"), 0);
}

// The application started in-process starts the launcher again, as one
// that restarts itself or opens a document in a new window does.
TEST_F(RuntimeChoice, ALauncherStartedByTheApplicationIsSupervisedWithItsArguments)
{
    use_launcher(L"BrackmoorVC.exe");
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kClientJvm));
    ProgramRun run = launcher_run(L"first");
    // The arguments cover a plain word, one with a space that must stay in one piece, and an empty
    // one that must not get lost.
    run.set_environment.push_back({L"JVM_RELAUNCH", quote_argument(launcher_) + L" second \"two words\" \"\""});
    CompletedRun done = run_program(run, {}, 120000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    std::vector<std::string> log = rows();
    EXPECT_EQ(first_after(log, "relaunched="), "0");
    // Rows of both applications, in the order they were written: "first" from the one started
    // here, the other three from the one it started.
    EXPECT_EQ(rows_after(log, "string="), (std::vector<std::string>{"first", "second", "two words", ""}))
        << "the second application got its arguments";
    std::vector<std::string> trace = trace_rows();
    EXPECT_EQ(count_rows(trace, " started, process "), 2) << "each launcher supervised its own host";
    EXPECT_EQ(count_rows(trace, "host: channel open, application arguments [second \"two words\" \"\"]"), 1);
}

struct ReportCase {
    const char* name;
    const wchar_t* place;  // JVM_HS_ERR; null: no report
};

void PrintTo(const ReportCase& c, std::ostream* os)
{
    *os << c.name;
}

class CrashReport : public RuntimeChoice, public testing::WithParamInterface<ReportCase> {};

// The box is compared as a whole: the prompt alone when there is no report, otherwise the prompt
// and a paragraph with the report's full path.
TEST_P(CrashReport, IsNamedInTheCrashPrompt)
{
    use_launcher(L"BrackmoorVC.exe");
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kClientJvm));
    std::wstring counter = data_.path() + L"\\crashes.txt";
    ASSERT_TRUE(write_file(counter, "1"));
    ProgramRun run = launcher_run();
    run.set_environment.push_back({L"JVM_CRASHES", counter});
    if (GetParam().place != nullptr)
        run.set_environment.push_back({L"JVM_HS_ERR", GetParam().place});
    CompletedRun done = run_program(run, {"No"}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 3u);
    ASSERT_EQ(done.boxes.size(), 1u);
    std::string prompt = "Ouch, it seems Brackmoor VC has crashed!\r\n\r\nRelaunch it?";
    // The expected path is read from the runtime's log, because the report's name contains a
    // process id that is not known before the run.
    std::string report = first_after(rows(), "hs_err=");
    if (GetParam().place == nullptr) {
        EXPECT_EQ(done.boxes[0].text, prompt) << "as without reports";
        EXPECT_EQ(report, "<none>");
        return;
    }
    std::wstring directory = app_.path() + L"\\";
    if (std::wstring(GetParam().place) == L"temp") {
        wchar_t temp[MAX_PATH + 1];
        // GetTempPathW returns the length without the terminating null and ends the path with a
        // backslash, so `directory` has the same form here as in the other case.
        directory.assign(temp, GetTempPathW(MAX_PATH + 1, temp));
    }
    EXPECT_EQ(report.compare(0, utf8_of(directory).size(), utf8_of(directory)), 0) << report;
    EXPECT_EQ(done.boxes[0].text, prompt + "\r\n\r\nThe Java runtime wrote a report of the crash:\r\n" + report +
                                      "\r\nPlease send this file to support.");
    EXPECT_EQ(count_rows(trace_rows(), "crash report " + report), 1);
    // A report in the temporary directory lies outside the test's own folders, so it is removed
    // here.
    DeleteFileW(wide_of(report).c_str());
}

INSTANTIATE_TEST_SUITE_P(Places, CrashReport,
                         testing::Values(ReportCase{"BesideTheLauncher", L"cwd"},
                                         ReportCase{"InTheTemporaryDirectory", L"temp"},
                                         ReportCase{"None", nullptr}),
                         [](const testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

// A report left by an earlier process is not this crash's, even when that
// process had the same id: reports for every id the runtime host can get
// here, written a year before the start, are not named.
TEST_F(RuntimeChoice, AReportFromBeforeTheStartIsNotNamed)
{
    use_launcher(L"BrackmoorVC.exe");
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kClientJvm));
    constexpr DWORD kHighestId = 8192;
    FILETIME year_ago;
    GetSystemTimeAsFileTime(&year_ago);
    ULARGE_INTEGER when = {{year_ago.dwLowDateTime, year_ago.dwHighDateTime}};
    // FILETIME counts in units of 100 nanoseconds, 10,000,000 to the second, so 365 days are
    // 315,360,000,000,000 units. The ull suffix keeps the product in 64 bits, and ULARGE_INTEGER
    // joins the two halves so that the subtraction borrows across them.
    when.QuadPart -= 365ull * 24 * 3600 * 10000000ull;
    year_ago = FILETIME{when.LowPart, when.HighPart};
    // Windows process ids are multiples of 4, so steps of 4 up to 8192 cover that range with 2048
    // files.
    for (DWORD id = 4; id <= kHighestId; id += 4) {
        std::wstring stale = app_.path() + L"\\hs_err_pid" + std::to_wstring(id) + L".log";
        unique_hfile file(CreateFileW(stale.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        ASSERT_TRUE(file) << utf8_of(stale);
        // Sets the creation, access and write times alike, so the file is old by whichever of them
        // is looked at.
        ASSERT_TRUE(SetFileTime(file.get(), &year_ago, &year_ago, &year_ago));
    }
    std::wstring counter = data_.path() + L"\\crashes.txt";
    ASSERT_TRUE(write_file(counter, "1"));
    ProgramRun run = launcher_run();
    run.set_environment.push_back({L"JVM_CRASHES", counter});
    CompletedRun done = run_program(run, {"No"}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    ASSERT_EQ(done.boxes.size(), 1u);
    EXPECT_EQ(done.boxes[0].text, "Ouch, it seems Brackmoor VC has crashed!\r\n\r\nRelaunch it?");
    // The host's id was among the stale reports' ids.
    std::vector<std::string> trace = trace_rows();
    std::string started;
    for (const std::string& row : trace)
        if (row.find("supervisor: runtime host ") != std::string::npos && row.find(" started, process ") != std::string::npos)
            started = row.substr(row.find("process ") + 8);
    // The 8 above is the length of "process ", so `started` begins with the digits and strtoul
    // stops after them. If no row matched, the string is empty, the id is 0 and the next check
    // fails.
    unsigned long host_id = strtoul(started.c_str(), nullptr, 10);
    // Keeps the test from passing for the wrong reason: with an id above 8192 there would have
    // been no stale report of that name to turn down. The trace row checked next shows that the
    // launcher looked for exactly this name.
    EXPECT_TRUE(host_id >= 4 && host_id <= kHighestId && host_id % 4 == 0) << started;
    EXPECT_EQ(count_rows(trace, "no crash report hs_err_pid" + std::to_string(host_id) + ".log"), 1);
}

}  // namespace
