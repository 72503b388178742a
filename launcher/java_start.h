// Starting the Java application, and the probes of candidate runtime
// locations. Every try returns its Win32 code and leaves in *step where
// the search stands: kStarted (the application was started; the code is
// 0), kTryNext (nothing was started: the search goes on; the code says
// why, 0 for a place with nothing to try) or kStop (the application was
// started, then a step failed: the code says which, and nothing more is
// tried, so that the application never starts twice) or kOptionsRefused
// (nothing was started, and the Java VM refused options that did not come
// from the launcher: every other runtime would get them too, so the search
// ends). *step starts as kTryNext; a try that does not start the
// application leaves it so, or sets kOptionsRefused.
#pragma once

#include <windows.h>

#include "host_context.h"
#include "jni_subset.h"
#include "missing_runtime.h"
#include "vm_output.h"

enum class SearchStep { kTryNext, kStarted, kStop, kOptionsRefused };

// The codes of the in-process start for the cases the launcher itself
// tells apart, each returned by start_vm_in_process alone and read by the
// probes' note of the result alone. Bit 29 marks a code as an
// application's own, so no system code (the loader's, say) is one of them.
constexpr DWORD kVmNotCreated = 0x20000001;     // JNI_CreateJavaVM failed (VmFailure says how)
constexpr DWORD kVmOptionsRefused = 0x20000002; // it failed on options from outside the launcher
constexpr DWORD kMainClassMissing = 0x20000003; // the VM exists, the main class was not found
constexpr DWORD kNoMainMethod = 0x20000004;     // the main class has no main(String[])
constexpr DWORD kMainNotReached = 0x20000005;   // the VM exists, a later step before main failed

// What JNI_CreateJavaVM gave when it created no VM: its result and the
// start of what the VM printed (vm_output.h).
struct VmFailure {
    jint result = 0;
    char words[kVmWordsShown] = "";
};

// Whether the search ends at `step`: a start has happened, or every start would fail alike.
inline bool search_ends(SearchStep step)
{
    return step != SearchStep::kTryNext;
}

// Loads `jvm_library`, creates a Java VM with the JVM options and runs the
// application's main in this process; the channel is closed (unwritten)
// and *step set to kStarted just before main. `home_directory` (may be
// null) is the Java home, whose bin directory is appended to PATH first
// and taken off again unless main is reached. kVmNotCreated and
// kVmOptionsRefused come with *failure filled in. When main ends with an
// exception, host->application_exit_code becomes 1, as with java.exe.
DWORD start_vm_in_process(HostContext* host, const char* jvm_library, const char* home_directory, SearchStep* step,
                          VmFailure* failure);

// Appends ";" and `directory` to PATH.
DWORD append_path_directory(const char* directory);

// The code start_java_process gives for a full path that names no file
// (ERROR_CALL_NOT_IMPLEMENTED, whatever the file system would say): the
// trace words it as "not found", never as the system's text for 120.
constexpr DWORD kProgramNotThere = ERROR_CALL_NOT_IMPLEMENTED;

// Starts the application as a java.exe/javaw.exe process: `program` is a
// bare name looked up on the search path (`search_path`) or a full path
// (kProgramNotThere when it names no file). With a channel the child is
// created suspended and reported over it. ERROR_FILENAME_EXCED_RANGE: its
// command line would be longer than Windows takes (long application
// arguments), and nothing is started.
DWORD start_java_process(HostContext* host, const char* program, bool search_path, SearchStep* step);

// The probes note in *outcome why they started nothing (missing_runtime.h).

// Tries the Java home `directory` (writable: one trailing separator is cut
// off in place): its jvm.dll files (when `allow_in_process`), its jre
// subdirectory, then its javaw.exe and java.exe.
DWORD probe_java_directory(HostContext* host, char* directory, bool allow_in_process, SearchStep* step,
                           CandidateOutcome* outcome);

// Tries the directory that environment variable `variable` names.
DWORD probe_environment_variable(HostContext* host, const char* variable, SearchStep* step,
                                 CandidateOutcome* outcome);

// Tries the Java runtime registered under `root`.
DWORD probe_registry_hive(HostContext* host, HKEY root, SearchStep* step, CandidateOutcome* outcome);

// Tries the bare name `program` on the search path (start_java_process).
DWORD probe_search_path(HostContext* host, const char* program, SearchStep* step, CandidateOutcome* outcome);

// Reads the REG_SZ value `name` of `key` into a new text (freed with free()).
DWORD query_registry_string(HKEY key, const char* name, char** out_text);
