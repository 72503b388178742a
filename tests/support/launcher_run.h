// The launcher as the user starts it, in a test: every variable that the
// launcher or the stand-in runtime reads is the test's own or unset, so
// that nothing of the machine's or of another test reaches the run. A test
// sets what its case needs on top (set_environment: the later value counts).
#pragma once

#include <string>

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
