// The missing-runtime box: what each candidate of the runtime search gave
// instead of a runtime, noted by the probes as they go, and the box that
// shows it when no candidate started the application.
#pragma once

#include <windows.h>

// The places the runtime search tries, in its order: one line of the box each.
constexpr int kCandidateCount = 8;

// One candidate's line of the box.
struct CandidateOutcome {
    UINT place = 0;                  // IDS_CANDIDATE_*
    const char* place_name = nullptr;  // its insert ("JAVA_HOME", "javaw.exe"), or null
    char path[MAX_PATH + 1] = "";    // the path the candidate meant; empty when it had none
    UINT reason = 0;                 // IDS_REASON_*; 0 while nothing is known
    DWORD code = 0;                  // the Win32 code of IDS_REASON_NOT_LOADED and IDS_REASON_OTHER
};

// Notes why the candidate gave no runtime, unless a fact that says more is
// noted already: a runtime file that was there but failed says more than
// a missing one, which says more than a missing place or variable. Among
// equals the first noted stays.
void note_outcome(CandidateOutcome* outcome, UINT reason, DWORD code = 0);

// Notes the path the candidate meant; one that does not fit is left out.
void note_place(CandidateOutcome* outcome, const char* path);

// Shows the missing-runtime box with `title`: the message's first
// paragraph, the candidates' lines in search order, and what to do.
// Returns the button pressed, or 0 when the first paragraph could not be
// formed or no box was shown (GetLastError tells why).
int show_missing_runtime_box(const CandidateOutcome (&outcomes)[kCandidateCount], const char* title);
