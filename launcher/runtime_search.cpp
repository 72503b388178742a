// The runtime host's search: the candidate Java runtimes in their order,
// and the message when none of them starts the application.
#include <stdlib.h>
#include <string.h>

#include "channel.h"
#include "exact_ansi.h"
#include "host_context.h"
#include "java_start.h"
#include "application.h"
#include "message_boxes.h"
#include "missing_runtime.h"
#include "outside_options.h"
#include "owners.h"
#include "resource.h"
#include "runtime_search.h"
#include "trace.h"

namespace {

// The first candidate: the current directory, which the runtime host made
// the launcher's own.
DWORD probe_current_directory(HostContext* host, SearchStep* step, CandidateOutcome* outcome)
{
    DWORD size = exact_current_directory(0, nullptr);
    if (size == 0) {
        DWORD error = GetLastError();
        note_outcome(outcome, IDS_REASON_OTHER, error);
        return error;
    }
    unique_malloc<char> directory(static_cast<char*>(malloc(size)));
    if (!directory) {
        note_outcome(outcome, IDS_REASON_OTHER, ERROR_OUTOFMEMORY);
        return ERROR_OUTOFMEMORY;
    }
    DWORD length = exact_current_directory(size, directory.get());
    if (length == 0 || length >= size) {
        DWORD error = length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
        note_outcome(outcome, IDS_REASON_OTHER, error);
        return error;
    }
    note_place(outcome, directory.get());
    return probe_java_directory(host, directory.get(), true, step, outcome);
}

// The candidates: how the trace names them, and how the missing-runtime
// box does.
struct Candidate {
    const char* trace_name;
    UINT place;
    const char* place_name;
};
// The trace words them as the English box does, with the registry hive.
const Candidate kCandidates[] = {
    {"the program's folder", IDS_CANDIDATE_OWN_FOLDER, nullptr},
    {"variable JAVA_HOME", IDS_CANDIDATE_VARIABLE, "JAVA_HOME"},
    {"variable JRE_HOME", IDS_CANDIDATE_VARIABLE, "JRE_HOME"},
    {"variable JDK_HOME", IDS_CANDIDATE_VARIABLE, "JDK_HOME"},
    {"Java registered for this user (HKEY_CURRENT_USER)", IDS_CANDIDATE_USER_REGISTRATION, nullptr},
    {"Java registered for this computer (HKEY_LOCAL_MACHINE)", IDS_CANDIDATE_MACHINE_REGISTRATION, nullptr},
    {"javaw.exe on PATH", IDS_CANDIDATE_SEARCH_PATH, "javaw.exe"},
    {"java.exe on PATH", IDS_CANDIDATE_SEARCH_PATH, "java.exe"},
};
static_assert(sizeof kCandidates / sizeof kCandidates[0] == kCandidateCount, "one entry per candidate");

// Candidate `index` (1 to kCandidateCount) of the search order.
DWORD try_candidate(HostContext* host, int index, SearchStep* step, CandidateOutcome* outcome)
{
    switch (index) {
    case 1: return probe_current_directory(host, step, outcome);
    case 2: return probe_environment_variable(host, "JAVA_HOME", step, outcome);
    case 3: return probe_environment_variable(host, "JRE_HOME", step, outcome);
    case 4: return probe_environment_variable(host, "JDK_HOME", step, outcome);
    case 5: return probe_registry_hive(host, HKEY_CURRENT_USER, step, outcome);
    case 6: return probe_registry_hive(host, HKEY_LOCAL_MACHINE, step, outcome);
    case 7: return probe_search_path(host, "javaw.exe", step, outcome);
    default: return probe_search_path(host, "java.exe", step, outcome);
    }
}

// Whether candidate `index` is decided by the current directory: the
// directory itself, and the bare names, which CreateProcess looks up there
// before PATH.
bool depends_on_current_directory(int index)
{
    return index == 1 || index == 7 || index == 8;
}

// The candidate passed over because the launcher's folder could not be
// entered: the launcher's own folder names that folder.
void note_passed_over(int index, const char* own_path, CandidateOutcome* outcome)
{
    if (index != 1) {
        note_outcome(outcome, IDS_REASON_PASSED_OVER);
        return;
    }
    note_place(outcome, own_path);
    char* last = strrchr(outcome->path, '\\');
    if (last != nullptr)
        *last = '\0';
    note_outcome(outcome, IDS_REASON_NOT_ENTERED);
}

// Tells the supervisor, when it follows, that no application runs: the
// record of two zeros, then the channel closes.
void report_nothing_started(HostContext* host)
{
    if (!host->channel)
        return;
    bool sent =
        send_channel_record(host, kNothingStartedRecord.app_process_id, kNothingStartedRecord.app_thread_id);
    trace("reported over the channel that nothing was started%s", sent ? "" : ": not sent");
    close_channel(host);
}

}  // namespace

DWORD find_runtime_and_start_application(HostContext* host, bool in_own_directory)
{
    const char* own_path = host->module_path;
    SearchStep step = SearchStep::kTryNext;
    CandidateOutcome outcomes[kCandidateCount];
    for (int index = 1; index <= kCandidateCount; ++index) {
        const Candidate& candidate = kCandidates[index - 1];
        CandidateOutcome* outcome = &outcomes[index - 1];
        outcome->place = candidate.place;
        outcome->place_name = candidate.place_name;
        // Still in the directory the host inherited (a download folder,
        // say): no runtime is taken from there.
        if (!in_own_directory && depends_on_current_directory(index)) {
            trace("candidate %d, %s, not tried: the program's folder could not be made the working folder", index,
                  candidate.trace_name);
            note_passed_over(index, own_path, outcome);
            continue;
        }
        trace("candidate %d, %s", index, candidate.trace_name);
        DWORD result = try_candidate(host, index, &step, outcome);
        if (step == SearchStep::kStarted) {
            trace("candidate %d started the application", index);
            return host->application_exit_code;
        }
        if (step == SearchStep::kOptionsRefused) {
            trace("candidate %d, %s: its Java VM refused options from outside the launcher; the refused-options "
                  "message", index, candidate.trace_name);
            if (show_refused_options_box(&host->file_options, outcome->library, outcome->vm_words, own_path) == 0)
                trace_result(GetLastError(), "the refused-options message was not shown");
            report_nothing_started(host);
            return kOptionsRefusedExitCode;
        }
        if (step == SearchStep::kStop) {
            trace_result(result, "candidate %d, %s, started the application, then failed", index,
                         candidate.trace_name);
            return result;
        }
        if (result == kProgramNotThere)
            trace("candidate %d, %s, started nothing: no Java runtime found there", index, candidate.trace_name);
        else
            trace_result(result, "candidate %d, %s, started nothing%s", index, candidate.trace_name,
                         candidate.place == IDS_CANDIDATE_SEARCH_PATH &&
                                 (result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND)
                             ? ", not found on PATH"
                             : "");
    }
    trace("no candidate started the application: the missing-runtime message");

    if (show_missing_runtime_box(outcomes, own_path) == 0) {
        // The message itself could not be formed: the system's text for why.
        DWORD error = GetLastError();
        if (error != 0)
            show_system_message(error, own_path, MB_ICONERROR);
    }
    report_nothing_started(host);
    return kNoRuntimeExitCode;
}
