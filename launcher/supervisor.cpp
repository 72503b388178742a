// The supervisor: runs the runtime host in cycles over a pipe, follows the
// process that runs the application, and offers a relaunch after a crash.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "application.h"
#include "channel.h"
#include "crash_report.h"
#include "exact_ansi.h"
#include "file_attributes.h"
#include "message_boxes.h"
#include "owners.h"
#include "processes.h"
#include "resource.h"
#include "runtime_search.h"
#include "supervisor.h"
#include "trace.h"

namespace {

// The lock file's path, or null when LOCALAPPDATA is unset, empty, longer
// than 260 bytes or not exactly in the ANSI code page.
char* lock_file_path()
{
    char folder[MAX_PATH + 1];
    DWORD length = exact_environment_variable("LOCALAPPDATA", folder, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        return nullptr;
    size_t suffix = strlen(kLockFileSuffix);
    char* path = static_cast<char*>(malloc(length + suffix + 1));
    if (path == nullptr)
        return nullptr;
    memcpy(path, folder, length);
    memcpy(path + length, kLockFileSuffix, suffix + 1);
    return path;
}

// Reads the channel once: the reported process, opened and running, when
// the record is usable; otherwise the runtime host itself. A reported
// process whose main thread cannot be resumed would stay suspended for
// ever, invisible: it is ended instead, and *not_resumed says so. A
// record of two zeros sets *nothing_started: the host started no
// application and ends with its own code.
unique_handle watched_process(HANDLE read_end, unique_handle runtime_host, bool* not_resumed, bool* nothing_started)
{
    ChannelRecord record = {0, 0};
    DWORD got = 0;
    if (!ReadFile(read_end, &record, sizeof record, &got, nullptr) || got != sizeof record)
        return runtime_host;
    *nothing_started = says_nothing_started(record);
    if (record.app_process_id == 0 || record.app_thread_id == 0)
        return runtime_host;
    unique_handle application(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, record.app_process_id));
    if (!application)
        return runtime_host;
    // Only a thread of the reported process can let it run.
    unique_handle thread(
        OpenThread(THREAD_SUSPEND_RESUME | THREAD_QUERY_LIMITED_INFORMATION, FALSE, record.app_thread_id));
    DWORD previous = static_cast<DWORD>(-1);
    if (thread && GetProcessIdOfThread(thread.get()) == record.app_process_id)
        previous = ResumeThread(thread.get());
    // 1: it runs now; 0: it ran already. Either way it is the application.
    if (previous == 0 || previous == 1)
        return application;
    unique_handle ending(OpenProcess(PROCESS_TERMINATE, FALSE, record.app_process_id));
    if (ending)
        TerminateProcess(ending.get(), ERROR_PROCESS_ABORTED);
    *not_resumed = true;
    return runtime_host;
}

// The moment before a start, as file times go: FAT keeps the times of its
// files in steps of two seconds, so a report written just after the start
// may carry a time up to two seconds before it.
FILETIME start_time()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER value = {{now.dwLowDateTime, now.dwHighDateTime}};
    value.QuadPart -= 2ull * 10000000ull;  // in 100-nanosecond steps
    return FILETIME{value.LowPart, value.HighPart};
}

// The crash prompt's text followed by the paragraph that names HotSpot's
// crash report `report`: a new UTF-16 text (free()), or null when a piece
// could not be formed.
wchar_t* prompt_with_report(const char* report)
{
    DWORD_PTR inserts[1] = {reinterpret_cast<DWORD_PTR>(kDisplayName)};
    unique_hlocal<wchar_t> prompt(format_resource_text(IDS_CRASH_PROMPT, inserts));
    DWORD_PTR report_inserts[1] = {reinterpret_cast<DWORD_PTR>(report)};
    unique_hlocal<wchar_t> paragraph(format_resource_text(IDS_CRASH_REPORT, report_inserts));
    if (!prompt || !paragraph)
        return nullptr;
    unique_malloc<wchar_t> text(_wcsdup(prompt.get()));
    append_text(&text, L"\r\n\r\n", paragraph.get());
    return text.release();
}

// The crash prompt, with a paragraph naming HotSpot's report of process
// `process_id` when one was written since `since` (without it, or when the
// paragraph cannot be formed, the prompt as it always was). Returns the
// button pressed, or 0 when no box was shown.
int show_crash_prompt(const char* own_path, DWORD process_id, const FILETIME& since)
{
    char report[MAX_PATH + 1];
    unique_malloc<wchar_t> text;
    if (find_crash_report(own_path, process_id, since, report)) {
        trace("crash report %s", report);
        text.reset(prompt_with_report(report));
    } else {
        trace("no crash report hs_err_pid%lu.log beside the launcher or in the temporary directory", process_id);
    }
    if (text)
        return show_message(text.get(), own_path, MB_ICONWARNING | MB_YESNO);
    DWORD_PTR inserts[1] = {reinterpret_cast<DWORD_PTR>(kDisplayName)};
    return show_resource_message(IDS_CRASH_PROMPT, inserts, own_path, MB_ICONWARNING | MB_YESNO);
}

// Starts the runtime host on `line`, inheriting only `write_end`, the
// pipe's end it writes; *host receives its process (its thread is closed).
DWORD start_host(const char* own_path, char* line, HANDLE write_end, PROCESS_INFORMATION* host)
{
    HANDLE inherited[] = {write_end};
    if (DWORD error = create_process(own_path, line, CREATE_NO_WINDOW, inherited, 1, host)) {
        trace_result(error, "runtime host %s not started, command line (run.exe is a placeholder the host skips) %s",
                     own_path, line);
        return error;
    }
    trace("runtime host %s started, process %lu, command line (run.exe is a placeholder the host skips) %s", own_path,
          host->dwProcessId, line);
    CloseHandle(host->hThread);
    return 0;
}

// The crash test of a watched process that the lock file (`lock`, null
// when there is no path) did not exclude, and the relaunch prompt when it
// finds a crash; true when the user asked for a relaunch.
bool offer_relaunch(const char* own_path, const char* lock, DWORD watched_id, const FILETIME& started,
                    bool have_exit_code, DWORD exit_code)
{
    bool lock_after = is_file(lock);
    trace("crash test: lock path %s, exit code %s%lu, lock file %s now", lock != nullptr ? "set" : "none",
          have_exit_code ? "" : "not read, ", exit_code, lock_after ? "present" : "absent");
    if (lock == nullptr || !have_exit_code || exit_code == 0 || !lock_after)
        return false;
    int answer = show_crash_prompt(own_path, watched_id, started);
    if (answer == 0) {
        trace_result(GetLastError(), "crash prompt not shown");
        return false;
    }
    trace("crash prompt answered %s", answer == IDYES ? "Yes" : "No");
    DeleteFileA(lock);
    return answer == IDYES;
}

// One cycle; true when the user asked for a relaunch. *cycle_exit_code
// receives the cycle's exit code (run_supervisor tells which).
bool run_cycle(const char* own_path, const char* command_tail, DWORD* cycle_exit_code)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    unique_handle first_read, write_end;
    if (!CreatePipe(first_read.put(), write_end.put(), &inherit, 0)) {
        *cycle_exit_code = GetLastError();
        return false;
    }
    // Only the write end may reach the runtime host.
    unique_handle read_end;
    if (!DuplicateHandle(GetCurrentProcess(), first_read.get(), GetCurrentProcess(), read_end.put(), 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        *cycle_exit_code = GetLastError();
        return false;
    }
    first_read.reset();

    // Handle values fit in 32 bits, so that 32-bit processes can share them.
    unique_malloc<char> line(make_host_command_line(
        static_cast<int32_t>(reinterpret_cast<intptr_t>(write_end.get())), command_tail));
    if (!line) {
        *cycle_exit_code = ERROR_OUTOFMEMORY;
        return false;
    }
    unique_malloc<char> lock(lock_file_path());

    DWORD exit_code = 0;

    // A lock file there already: another instance of the application runs,
    // so this one is not judged. It is still waited for: its exit code is
    // the launcher's, which a script started with "start /wait" reads.
    bool lock_before = is_file(lock.get());
    trace("lock file %s %s", lock ? lock.get() : "(none: LOCALAPPDATA unusable)",
          lock_before ? "present before the start, so no crash test" : "absent before the start");

    FILETIME started = start_time();
    PROCESS_INFORMATION host;
    if (DWORD error = start_host(own_path, line.get(), write_end.get(), &host)) {
        *cycle_exit_code = error;
        return false;
    }
    line.reset();
    // Now the host's end of the pipe is the only one: its closing is end of file.
    write_end.reset();

    bool not_resumed = false, nothing_started = false;
    unique_handle watched =
        watched_process(read_end.get(), unique_handle(host.hProcess), &not_resumed, &nothing_started);
    read_end.reset();
    DWORD watched_id = GetProcessId(watched.get());
    trace("watching process %lu (%s)", watched_id,
          watched_id != host.dwProcessId ? "reported over the channel, resumed"
          : not_resumed                  ? "the runtime host: the reported application could not be resumed and was ended"
          : nothing_started              ? "the runtime host: it started no application"
                                         : "the runtime host: no usable record of an application came over the "
                                           "channel (none was sent, or its process or thread could not be opened)");
    DWORD_PTR inserts[1] = {reinterpret_cast<DWORD_PTR>(kDisplayName)};
    if (not_resumed)
        show_resource_message(IDS_NOT_RESUMED, inserts, own_path, MB_ICONERROR);

    bool have_exit_code =
        wait_without_timeout(watched.get()) != WAIT_FAILED && GetExitCodeProcess(watched.get(), &exit_code);
    DWORD wait_error = 0;
    if (have_exit_code) {
        trace("process %lu ended, exit code %lu", watched_id, exit_code);
    } else {
        wait_error = GetLastError();
        trace_result(wait_error, "process %lu: no exit code", watched_id);
    }
    watched.reset();
    *cycle_exit_code = not_resumed ? ERROR_PROCESS_ABORTED : have_exit_code ? exit_code : wait_error;
    if (nothing_started) {
        if (!have_exit_code)
            *cycle_exit_code = kNoRuntimeExitCode;
        trace("no application was started: exit code %lu, no crash test", *cycle_exit_code);
        return false;
    }

    if (lock_before) {
        trace("the lock file was there before the start: no crash test");
        return false;
    }
    return offer_relaunch(own_path, lock.get(), watched_id, started, have_exit_code, exit_code);
}

}  // namespace

DWORD run_supervisor(const char* own_path, const char* command_tail)
{
    DWORD exit_code = 0;
    while (run_cycle(own_path, command_tail, &exit_code)) {
    }
    return exit_code;
}
