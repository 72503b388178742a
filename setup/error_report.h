// The names of the running program and the error report that ends a
// failed run.
#pragma once

#include <windows.h>

// Reads the running executable's full path into `path`; false when there
// is none. A path that fills the buffer comes back cut (and terminated).
bool read_module_path(char (&path)[MAX_PATH + 1]);

// Base name of the running executable ("setup.exe"), cached; null when it
// cannot be had (nothing is cached then, so a later call tries again).
const char* program_file_name();

// The file name without a trailing ".exe" (any letter case), cached; the
// file name itself when there is no such ending. Null when there is no name.
const char* program_title();

// Releases the cached names; the entry calls it last.
void release_program_names();

// Ends a failed run: unless the run is quiet, shows the error box with the
// title, `code`, the recorded source position and the system's text for
// the code. Returns the exit code: 0 once the box was shown, else `code`.
DWORD show_error_report(DWORD code);
