// The missing-runtime box: what each candidate of the runtime search gave
// instead of a runtime, noted by the probes as they go, and the box that
// shows it when no candidate started the application.
#pragma once

#include <windows.h>

#include "java_version.h"
#include "vm_output.h"

// The places the runtime search tries, in its order: one line of the box each.
constexpr int kCandidateCount = 8;

// One candidate's line of the box.
struct CandidateOutcome {
    UINT place = 0;                  // IDS_CANDIDATE_*
    const char* place_name = nullptr;  // its insert ("JAVA_HOME", "javaw.exe"), or null
    char path[MAX_PATH + 1] = "";    // the path the candidate meant; empty when it had none
    UINT reason = 0;                 // IDS_REASON_*; 0 while nothing is known
    DWORD code = 0;                  // the Win32 code of IDS_REASON_NOT_LOADED and IDS_REASON_OTHER
    // The runtime's version and the bound it missed, for IDS_REASON_JAVA_TOO_OLD and _TOO_NEW.
    char version[kLongestJavaVersion + 1] = "";
    unsigned bound = 0;
    // A Java VM that was not created (IDS_REASON_VM_FAILED): the jvm.dll,
    // JNI_CreateJavaVM's result and what the VM printed.
    char library[MAX_PATH + 1] = "";
    long vm_result = 0;
    char vm_words[kVmWordsShown] = "";
    char file[MAX_PATH + 1] = "";    // the file that code is about (a jvm.dll); empty when none
};

// Notes why the candidate gave no runtime, unless a fact that says more is
// noted already: a runtime file that was there but failed says more than
// a missing one, which says more than a missing place or variable. Among
// equals the first noted stays. `file` names the file the code is about,
// for the system's text ("%1 is not a valid Win32 application."); one that
// does not fit is left out.
void note_outcome(CandidateOutcome* outcome, UINT reason, DWORD code = 0, const char* file = nullptr);

// Notes a runtime passed over for its version `version`, outside `bound`
// (IDS_REASON_JAVA_TOO_OLD or IDS_REASON_JAVA_TOO_NEW), as note_outcome does.
void note_version_outcome(CandidateOutcome* outcome, UINT reason, const char* version, unsigned bound);
// Notes a Java VM that the jvm.dll at `library` did not create, with
// JNI_CreateJavaVM's `result` and the VM's `words`, by the rule of
// note_outcome; `overriding` notes it whatever was noted before.
void note_vm_failure(CandidateOutcome* outcome, const char* library, long result, const char* words,
                     bool overriding);

// Notes the path the candidate meant; one that does not fit is left out.
void note_place(CandidateOutcome* outcome, const char* path);

// Shows the missing-runtime box with `title`: the message's first
// paragraph, the candidates' lines in search order, and what to do.
// Returns the button pressed, or 0 when the first paragraph could not be
// formed or no box was shown (GetLastError tells why).
int show_missing_runtime_box(const CandidateOutcome (&outcomes)[kCandidateCount], const char* title);
