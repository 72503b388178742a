// The launcher as the user starts it, in a test: every variable that the
// launcher or the stand-in runtime reads is the test's own or unset, so
// that nothing of the machine's or of another test reaches the run. A test
// sets what its case needs on top (set_environment: the later value counts).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "java_homes.h"
#include "programs.h"

// A run of `launcher` with `arguments` (empty: the bare command line): the
// lock file's LOCALAPPDATA, the user's options file's APPDATA and the
// trace's TEMP in the folder `data`, the stand-in runtime's log at `log`;
// the Java variables, the VM's option variables, the trace switch and the
// stand-in's switches unset.
inline ProgramRun launcher_as_started(const std::wstring& launcher, const std::wstring& arguments,
                                      const std::wstring& data, const std::wstring& log)
{
    ProgramRun run;
    run.application = launcher;
    run.command_line = quote_argument(launcher) + (arguments.empty() ? L"" : L" " + arguments);
    run.set_environment = {{L"LOCALAPPDATA", data}, {L"APPDATA", data}, {L"TEMP", data}, {L"JVM_LOG", log}};
    run.unset_environment = {// where the runtime host looks for Java, and the trace
                             L"JAVA_HOME", L"JRE_HOME", L"JDK_HOME", L"BRACKMOOR_LAUNCHER_TRACE",
                             // the options the Java VM and java.exe take from the environment
                             L"JAVA_TOOL_OPTIONS", L"_JAVA_OPTIONS", L"JDK_JAVA_OPTIONS",
                             // the stand-in runtime's switches (stand_in_runtime.h, stand_in_jvm.cpp)
                             L"JVM_EXIT", L"JVM_LOCK", L"JVM_CRASHES", L"JVM_THROW", L"JVM_FAIL", L"JVM_RELAUNCH",
                             L"JVM_HS_ERR"};
    return run;
}

// A test of the launcher as installed: BrackmoorVC.exe copied into a
// folder of its own (app_), the user's folders and the stand-in runtime's
// log in another (data_).
class LauncherFolders : public testing::Test {
protected:
    void SetUp() override
    {
        launcher_ = copy_program(L"BrackmoorVC.exe", app_.path(), L"BrackmoorVC.exe");
        ASSERT_FALSE(launcher_.empty());
    }

    // A run of the launcher as the user starts it, with arguments.
    ProgramRun launcher_run(const std::wstring& arguments = L"")
    {
        return launcher_as_started(launcher_, arguments, data_.path(), log_);
    }
    static void set(ProgramRun& run, const wchar_t* name, const std::wstring& value)
    {
        run.set_environment.push_back({name, value});
    }
    std::vector<std::string> rows() { return log_rows(log_); }
    std::string app(const char* tail = "") { return utf8_of(app_.path()) + tail; }

    TemporaryDirectory app_, data_;
    std::wstring launcher_, log_ = data_.path() + L"\\runtime.log";
};
