// The trace log for support, shared by both programs: with the program's
// trace variable set, it appends UTF-8 lines to the file the variable names
// (or, for the value "1", to a file of the program's name in %TEMP%), each
// with the time, the process id and the role. A log that cannot be opened
// or written is skipped silently; tracing changes nothing else, and no
// call here disturbs GetLastError().
#pragma once

#include <windows.h>

// Opens the log named by the environment variable `variable` for this
// process in `role`; the value "1" names `default_name` (a file name) in
// the temporary folder. Without the variable, or
// when the log cannot be opened (a folder, a device, a pipe), tracing
// stays off.
void trace_open(const char* variable, const char* default_name, const char* role);

// Whether lines are written at all.
bool tracing();

// Appends one line, formatted like printf (ANSI text, written as UTF-8).
void trace(const char* format, ...) __attribute__((format(ms_printf, 1, 2)));

// Appends one line: the formatted text, then ": " and the result `code`
// with the system's text for it.
void trace_result(DWORD code, const char* format, ...) __attribute__((format(ms_printf, 2, 3)));

// Closes the log.
void trace_stop();
