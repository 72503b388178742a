// The supervisor role: the runtime host in cycles, the relaunch offered
// after a crash. Its result is the process's exit code.
#pragma once

#include <windows.h>

// Supervisor: runs the runtime host in cycles and offers a relaunch after
// a crash; returns when a cycle ends without one, with that cycle's exit
// code: the watched process's, the runtime host's own when it started
// nothing, ERROR_PROCESS_ABORTED for an application that could not be
// resumed, or the Win32 error of a step of the supervisor. A lock file
// there before the start only leaves out the crash test.
DWORD run_supervisor(const char* own_path, const char* command_tail);
