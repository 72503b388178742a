// The error report that ends a failed run.
#pragma once

#include <windows.h>

#include "setup_run.h"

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
    kHintNoRoom,          // where the package is written, found before writing (SetupRun's room)
};

// Ends a failed run: unless *run is quiet, shows the error box with the
// title, `code`, the recorded source position (when the record holds
// `code`; else that the position is unknown) and the system's text for the
// code, and under it the recorded cause's next step when the record holds
// `code`. Returns the exit code: 0 once the box was shown, else `code`.
DWORD show_error_report(const SetupRun* run, DWORD code);
