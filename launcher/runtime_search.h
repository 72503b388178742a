// The runtime host role: the search for a Java runtime and the start of
// the application with the first one that takes it. Its result is the
// process's exit code.
#pragma once

#include <windows.h>

#include "host_context.h"

// The runtime host's exit code when no candidate started the application
// (1157, "One of the library files needed to run this application cannot
// be found."): far above the codes a Java application ends with (0 to
// 255 as System.exit gives them, 1 from java.exe), and none of setup's.
constexpr DWORD kNoRuntimeExitCode = ERROR_DLL_NOT_FOUND;

// The runtime host's exit code when a Java VM refused options from outside
// the launcher (and the refused-options box was shown): 1, as java.exe
// ends when its VM refuses an option, so that both starts end alike.
constexpr DWORD kOptionsRefusedExitCode = 1;

// Runtime host: searches the Java runtime and starts the application with
// what `host` holds. Unless `in_own_directory` (the host works from the
// launcher's directory), the candidates that the current directory decides
// are passed over. Returns 0 once a candidate started the application
// (and, in-process, it has ended: 1 after an exception out of main),
// kOptionsRefusedExitCode after the refused-options box, or
// kNoRuntimeExitCode after the missing-runtime box; the channel is closed
// either way.
DWORD find_runtime_and_start_application(HostContext* host, bool in_own_directory);
