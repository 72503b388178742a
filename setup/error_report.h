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

// The next step the error report offers under its first paragraph, for a
// cause a user can act on. The call site that records a failure names it
// (last_error_set's hint), so that a code of several causes (8, 206) gets
// the step of its own cause.
enum ReportHint : DWORD {
    kHintNone = 0,
    kHintDamaged,         // the payload's stream is corrupt or cut, or of options the decoder lacks
    kHintNotASetup,       // no payload, or a kind setup does not install
    kHintDiskFull,        // where the package is written (a full disk or a quota)
    kHintAccessDenied,    // where the package is written
    kHintPathTooLong,     // the package's path would not fit
    kHintCommandTooLong,  // the installer's command line would not fit
    kHintOutOfMemory,     // the decoder's memory
};

// Ends a failed run: unless the run is quiet, shows the error box with the
// title, `code`, the recorded source position (when the record holds
// `code`; else that the position is unknown) and the system's text for the
// code, and under it the recorded cause's next step when the record holds
// `code`. Returns the exit code: 0 once the box was shown, else `code`.
DWORD show_error_report(DWORD code);
