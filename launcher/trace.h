// The trace log for support: with BRACKMOOR_LAUNCHER_TRACE set, both roles
// append UTF-8 lines to the file it names (or, for the value "1", to
// %TEMP%\BrackmoorVC-launcher.log), each with the time, the process id and
// the role. A log that cannot be opened or written is skipped silently;
// tracing changes nothing else, and no call here disturbs GetLastError().
#pragma once

#include <windows.h>


// Opens the log for this process in `role` ("supervisor" or "host"); without
// the variable, or when the log cannot be opened, tracing stays off.
void trace_start(const char* role);

// Whether lines are written at all.
bool tracing();

// Appends one line, formatted like printf (ANSI text, written as UTF-8).
void trace(const char* format, ...) __attribute__((format(ms_printf, 1, 2)));

// Appends one line: the formatted text, then ": " and the result `code`
// with the system's text for it.
void trace_result(DWORD code, const char* format, ...) __attribute__((format(ms_printf, 2, 3)));

// Closes the log.
void trace_stop();
