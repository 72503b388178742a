// The product as a user meets it: setup.exe around the demo package
// installs Brackmoor VC with Wine's msiexec, and the installed launcher
// starts the demo application, which shows what it received.
#include <gtest/gtest.h>

#include <string>

#include "programs.h"
#include "test_package.h"

namespace {

// Runs before the installation, to clear what a run that stopped early left behind, and again
// after both launches.
void uninstall_demo()
{
    uninstall_package(test_directory() + L"\\..\\demo-package\\brackmoor-vc-demo.msi");
}

// One installation serves two launches, the second with a changed options file. Their results are
// kept in variables and judged only after the uninstall.
TEST(Demo, SetupInstallsTheDemoPackageAndTheLauncherStartsTheDemoApplication)
{
    uninstall_demo();
    ProgramRun setup;
    setup.application = test_directory() + L"\\setup-demo.exe";
    setup.command_line = quote_argument(setup.application) + L" --quiet";
    CompletedRun installed = run_program(setup, {}, 120000);
    ASSERT_TRUE(installed.ended) << installed.failure;
    ASSERT_EQ(installed.exit_code, 0u);

    wchar_t program_files[MAX_PATH + 1] = {};
    // ProgramW6432 names the 64-bit Program Files even in a 32-bit process, where ProgramFiles
    // would give the x86 folder. A result of 0 means the variable is not set.
    ASSERT_GT(GetEnvironmentVariableW(L"ProgramW6432", program_files, MAX_PATH + 1), 0u);
    std::wstring home = std::wstring(program_files) + L"\\Brackmoor VC";
    ProgramRun launcher;
    launcher.application = home + L"\\BrackmoorVC.exe";
    launcher.command_line = quote_argument(launcher.application) + L" \"first argument\" second";
    // The box text is compared whole below, so the machine's own Java variables and APPDATA must
    // not influence the launch.
    launcher.unset_environment = {L"JAVA_HOME", L"JRE_HOME", L"JDK_HOME", L"JVM_LOG"};
    launcher.set_environment = {{L"APPDATA", home + L"\\no user options"}};
    // The first run with the trace: the demo launcher takes Java 17 or
    // later, and the demo runtime declares 17.0.9 in jre\release.
    TemporaryDirectory temp;
    std::wstring trace_log = temp.path() + L"\\launcher.log";
    // A copy, so that the second launch runs without the trace variable.
    ProgramRun traced = launcher;
    traced.set_environment.push_back({L"BRACKMOOR_LAUNCHER_TRACE", trace_log});
    CompletedRun done = run_program(traced, {"OK"}, 60000);
    std::string trace = read_file(trace_log);

    // The installed options file holds comments only; an option added to
    // it reaches the application after the six.
    std::wstring options_file = home + L"\\BrackmoorVC.vmoptions";
    std::string comments = read_file(options_file);
    bool appended = write_file(options_file, comments + "-Xmx512m\r\n");
    CompletedRun with_option = run_program(launcher, {"OK"}, 60000);
    // Has to come before the checks: a failing ASSERT returns from the test at once and would
    // leave the demo installed.
    uninstall_demo();

    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    const MessageBoxSeen& box = done.boxes[0];
    EXPECT_EQ(box.caption, "Brackmoor VC demo application");
    EXPECT_EQ(box.icon, "information");
    std::string native = utf8_of(home) + "\\native";
    // Relative entries such as lib\felix.jar depend on the working directory, which `rest` expects
    // to be the installation folder although neither launch sets one.
    std::string six = "  -Djava.class.path=lib\\felix.jar;qm-bundles\\qm-launcher.jar;qm-bundles\\util.jar;lib\n"
                      "  -Dfelix.config.properties=file:./lib/felix.client.run.properties\n"
                      "  -Djava.util.logging.config.file=lib/logging.properties\n"
                      "  -Djava.library.path=" + native + "\n  -Djna.library.path=" + native +
                      "\n  -Dquillmere.QM_HOME_DIR_NAME=Brackmoor VC\n";
    // Starts with a line break of its own, so an extra option can go between `six` and `rest` with
    // the blank line kept.
    std::string rest = "\nArguments:\n  first argument\n  second\n\nWorking directory: " + utf8_of(home);
    EXPECT_EQ(box.text, "The Brackmoor VC demo application runs.\n\nJVM options:\n" + six + rest);
    EXPECT_NE(trace.find("host: Java versions taken: 17 or later"), std::string::npos) << trace;
    EXPECT_NE(trace.find("host: runtime version 17.0.9, from " + utf8_of(home) + "\\jre\\release"), std::string::npos)
        << trace;

    ASSERT_NE(comments, "<missing>") << "the package installs BrackmoorVC.vmoptions";
    EXPECT_EQ(comments.compare(0, 2, "# "), 0) << comments;
    // `line` is the start of each line: "# a\n# b\n" gives 0, then 4, then 8, the size, which ends
    // the loop. Without a final line break, npos + 1 would wrap to 0 and start over, hence the
    // break.
    for (size_t line = 0; line < comments.size(); line = comments.find('\n', line) + 1) {
        EXPECT_EQ(comments[line], '#') << "a comment on every line: " << comments.substr(line, 40);
        if (comments.find('\n', line) == std::string::npos)
            break;
    }
    ASSERT_TRUE(appended);
    ASSERT_TRUE(with_option.ended) << with_option.failure;
    // The option was written with "\r\n", yet no carriage return may show up in the text.
    EXPECT_EQ(with_option.boxes[0].text,
              "The Brackmoor VC demo application runs.\n\nJVM options:\n" + six + "  -Xmx512m\n" + rest);
}

}  // namespace
