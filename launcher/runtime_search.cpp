// The runtime host's search: the candidate Java runtimes in their order,
// and the message when none of them starts the application.
#include <stdlib.h>

#include "exact_ansi.h"
#include "java_start.h"
#include "launcher.h"
#include "application.h"
#include "owners.h"
#include "resource.h"
#include "roles.h"
#include "trace.h"

namespace {

// The first candidate: the current directory, which the runtime host made
// the launcher's own.
DWORD probe_current_directory(int* still_searching)
{
    DWORD size = exact_current_directory(0, nullptr);
    if (size == 0)
        return GetLastError();
    unique_malloc<char> directory(static_cast<char*>(malloc(size)));
    if (!directory)
        return ERROR_OUTOFMEMORY;
    DWORD length = exact_current_directory(size, directory.get());
    if (length == 0 || length >= size)
        return length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
    return probe_java_directory(directory.get(), true, still_searching);
}

// How the trace names the candidates.
const char* const kCandidateNames[] = {
    "the current directory",
    "JAVA_HOME",
    "JRE_HOME",
    "JDK_HOME",
    "HKEY_CURRENT_USER registration",
    "HKEY_LOCAL_MACHINE registration",
    "javaw.exe on the search path",
    "java.exe on the search path",
};

// Candidate `index` (1 to 8) of the search order.
DWORD try_candidate(int index, int* still_searching)
{
    switch (index) {
    case 1: return probe_current_directory(still_searching);
    case 2: return probe_environment_variable("JAVA_HOME", still_searching);
    case 3: return probe_environment_variable("JRE_HOME", still_searching);
    case 4: return probe_environment_variable("JDK_HOME", still_searching);
    case 5: return probe_registry_hive(HKEY_CURRENT_USER, still_searching);
    case 6: return probe_registry_hive(HKEY_LOCAL_MACHINE, still_searching);
    case 7: return start_java_process("javaw.exe", true, still_searching);
    default: return start_java_process("java.exe", true, still_searching);
    }
}

// Whether candidate `index` is decided by the current directory: the
// directory itself, and the bare names, which CreateProcess looks up there
// before PATH.
bool depends_on_current_directory(int index)
{
    return index == 1 || index == 7 || index == 8;
}

}  // namespace

void find_runtime_and_start_application(const char* own_path, bool in_own_directory)
{
    int still_searching = 1;
    for (int index = 1; index <= 8; ++index) {
        // Still in the directory the host inherited (a download folder,
        // say): no runtime is taken from there.
        if (!in_own_directory && depends_on_current_directory(index)) {
            trace("candidate %d, %s, passed over: the launcher's directory could not be entered", index,
                  kCandidateNames[index - 1]);
            continue;
        }
        // A candidate is done when it returned 0 and started the application.
        trace("candidate %d, %s", index, kCandidateNames[index - 1]);
        DWORD result = try_candidate(index, &still_searching);
        if (result == 0 && still_searching == 0) {
            trace("candidate %d started the application", index);
            return;
        }
        trace_result(result, "candidate %d, %s, started nothing", index, kCandidateNames[index - 1]);
    }
    trace("no candidate started the application: the missing-runtime message");

    DWORD_PTR inserts[1] = {reinterpret_cast<DWORD_PTR>(kDisplayName)};
    if (show_resource_message(IDS_MISSING_RUNTIME, inserts, own_path, MB_ICONERROR) != 0)
        return;
    // The message itself could not be formed: the system's text for why.
    DWORD error = GetLastError();
    if (error != 0)
        show_system_message(error, own_path, MB_ICONERROR);
}
