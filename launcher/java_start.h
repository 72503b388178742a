// Starting the Java application, and the probes of candidate runtime
// locations. Every try follows one rule: it is done when it returned 0 and
// *still_searching is 0; anything else sends the search on.
#pragma once

#include <windows.h>

#include "missing_runtime.h"

// Loads `jvm_library`, creates a Java VM with the JVM options and runs the
// application's main in this process; the channel is closed (unwritten)
// and *still_searching cleared just before main. `home_directory` (may be
// null) is the Java home, whose bin directory is appended to PATH first.
DWORD start_vm_in_process(const char* jvm_library, const char* home_directory, int* still_searching);

// Appends ";" and `directory` to PATH.
DWORD append_path_directory(const char* directory);

// Starts the application as a java.exe/javaw.exe process: `program` is a
// bare name looked up on the search path (`search_path`) or a full path.
// With a channel the child is created suspended and reported over it.
// ERROR_FILENAME_EXCED_RANGE: its command line would be longer than
// Windows takes (long application arguments), and nothing is started.
DWORD start_java_process(const char* program, bool search_path, int* still_searching);

// The probes note in *outcome why they started nothing (missing_runtime.h).

// Tries the Java home `directory` (writable: one trailing separator is cut
// off in place): its jvm.dll files (when `allow_in_process`), its jre
// subdirectory, then its javaw.exe and java.exe.
DWORD probe_java_directory(char* directory, bool allow_in_process, int* still_searching, CandidateOutcome* outcome);

// Tries the directory that environment variable `variable` names.
DWORD probe_environment_variable(const char* variable, int* still_searching, CandidateOutcome* outcome);

// Tries the Java runtime registered under `root`.
DWORD probe_registry_hive(HKEY root, int* still_searching, CandidateOutcome* outcome);

// Tries the bare name `program` on the search path (start_java_process).
DWORD probe_search_path(const char* program, int* still_searching, CandidateOutcome* outcome);

// Reads the REG_SZ value `name` of `key` into a new text (freed with free()).
DWORD query_registry_string(HKEY key, const char* name, char** out_text);
