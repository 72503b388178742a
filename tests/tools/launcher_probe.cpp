// launcher-probe: runs the launcher's role steps on its own command line and
// reports, to the file named by SETUP_PROBE_OUTPUT or standard output:
//   is_same=0|1|error:<code>   role=host|supervisor
//   channel=none|open   arguments=null|<text>
//   inherited=open|closed      (the handle the option named, afterwards)
// With PROBE_START_CHILD=<command tail> it first starts itself with that
// tail (and PROBE_CHILD_OUTPUT as the child's report file), so the child
// has a parent of the same image; with PROBE_INHERIT=1 it hands the child
// the write end of a pipe (inheritable), with PROBE_INHERIT=event an
// inheritable event, and the handle's value replaces "%d" in the tail.
// With PROBE_MESSAGE=<id> <style> it shows the launcher's message <id> as
// the launcher does and reports message=<button>.
// With PROBE_SYSTEM_MESSAGE=<code> it shows the system's text for the code
// as the missing-runtime fallback does and reports message=<button>.
// With PROBE_SEARCH=entered|stays it runs the runtime host's search on
// its own command tail (no channel): "entered" from its own directory, as
// the host works; "stays" from the directory it was started in, as when
// the host cannot make its own directory the current one. It ends with the
// search's exit code, and with PROBE_SUPERVISE with the supervisor's.
// With PROBE_SUPERVISE=1 it runs the supervisor's cycle on its own command
// tail; the runtime host it starts (itself again) reports host_line=<its
// command line> and channel=<open|none> to PROBE_CHILD_OUTPUT and ends.
// With PROBE_HOST_RECORD=<mode> as well, that runtime host first starts
// PROBE_HOST_CHILD suspended and reports it over the channel:
//   ended-thread     with the id of a thread that has ended
//   other-thread     with its own main thread's id, a thread of another process
//   suspended-twice  with its main thread suspended once more
//   running          with its main thread already resumed
// then waits at most 15 s for the child and reports child=ended:<exit code>
// or child=suspended (and ends it).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "application.h"
#include "message_boxes.h"
#include "report_rows.h"
#include "roles.h"
#include "runtime_search.h"
#include "supervisor.h"

namespace {

DWORD WINAPI end_at_once(LPVOID)
{
    return 0;
}

// The runtime host's side of PROBE_HOST_RECORD: starts the child, reports
// it as `mode` asks, and tells what became of it.
std::string report_child(HostContext* host, const std::string& mode)
{
    char line[2048] = "";
    GetEnvironmentVariableA("PROBE_HOST_CHILD", line, sizeof line);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup, &child))
        return "child=not-started:" + std::to_string(GetLastError()) + "\n";
    DWORD record[2] = {child.dwProcessId, child.dwThreadId};
    if (mode == "ended-thread") {
        HANDLE thread = CreateThread(nullptr, 0, end_at_once, nullptr, 0, &record[1]);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    } else if (mode == "other-thread") {
        record[1] = GetCurrentThreadId();
    } else if (mode == "suspended-twice") {
        SuspendThread(child.hThread);
    } else if (mode == "running") {
        ResumeThread(child.hThread);
    }
    send_channel_record(host, record[0], record[1]);
    close_channel(host);
    std::string report;
    if (WaitForSingleObject(child.hProcess, 15000) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(child.hProcess, &code);
        report = "child=ended:" + std::to_string(code) + "\n";
    } else {
        report = "child=suspended\n";
        TerminateProcess(child.hProcess, 1);
    }
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return report;
}

// The handle PROBE_INHERIT asks the child to be handed, made inheritable:
// "1" the write end of a pipe (its read end, not inheritable, in
// `read_end`), "event" an event; none otherwise.
HANDLE make_inherited_handle(HANDLE* read_end)
{
    HANDLE handle = nullptr;
    char inherit[8] = "";
    GetEnvironmentVariableA("PROBE_INHERIT", inherit, sizeof inherit);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    if (strcmp(inherit, "1") == 0 && CreatePipe(read_end, &handle, &attributes, 0))
        SetHandleInformation(*read_end, HANDLE_FLAG_INHERIT, 0);
    else if (strcmp(inherit, "event") == 0)
        handle = CreateEventA(&attributes, TRUE, FALSE, nullptr);
    return handle;
}

// The child's command line into `line`: the probe's own path, in other
// letter case (the same image all the same), then `tail` with "%d"
// replaced by the handle's value.
void child_command_line(const char* path, const char* tail, HANDLE handle, char (&line)[4096])
{
    snprintf(line, sizeof line, "\"%s\" ", path);
    std::string text = tail;
    size_t mark = text.find("%d");
    if (mark != std::string::npos)
        text.replace(mark, 2, std::to_string(static_cast<long>(reinterpret_cast<intptr_t>(handle))));
    strncat(line, text.c_str(), sizeof line - strlen(line) - 1);
    for (char* c = line + 1; *c != '\0' && *c != '"'; ++c)
        if (*c >= 'a' && *c <= 'z' && (c - line) % 3 == 0)
            *c = static_cast<char>(*c - 'a' + 'A');
}

// PROBE_START_CHILD: starts the probe again with the command tail `tail`,
// reporting to PROBE_CHILD_OUTPUT and handed what PROBE_INHERIT names, and
// waits for it to end. False when it cannot be started. The probe then goes
// on in the mode the other variables choose.
bool probe_start_child(const char* path, const char* tail)
{
    SetEnvironmentVariableA("PROBE_START_CHILD", nullptr);
    char own_output[MAX_PATH + 1] = "", output[MAX_PATH + 1];
    GetEnvironmentVariableA("SETUP_PROBE_OUTPUT", own_output, sizeof own_output);
    if (GetEnvironmentVariableA("PROBE_CHILD_OUTPUT", output, sizeof output) > 0)
        SetEnvironmentVariableA("SETUP_PROBE_OUTPUT", output);
    HANDLE read_end = nullptr;
    HANDLE handed = make_inherited_handle(&read_end);
    char line[4096];
    child_command_line(path, tail, handed, line);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    bool started = CreateProcessA(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
    if (started) {
        SetEnvironmentVariableA("SETUP_PROBE_OUTPUT", own_output[0] ? own_output : nullptr);
        WaitForSingleObject(child.hProcess, INFINITE);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    if (handed != nullptr)
        CloseHandle(handed);
    if (read_end != nullptr)
        CloseHandle(read_end);
    return started;
}

// PROBE_MESSAGE=<id> <style>: shows the launcher's message as the launcher
// does and reports the button pressed.
int probe_message(const char* path, const char*, const char* value)
{
    unsigned id = 0, style = 0;
    sscanf(value, "%u %x", &id, &style);
    DWORD_PTR inserts[1] = {reinterpret_cast<DWORD_PTR>(kDisplayName)};
    int button = show_resource_message(id, inserts, path, style);
    return write_report("message=" + std::to_string(button) + "\n");
}

// PROBE_SYSTEM_MESSAGE=<code>: shows the system's text for the code as the
// missing-runtime fallback does and reports the button pressed.
int probe_system_message(const char* path, const char*, const char* value)
{
    int button = show_system_message(strtoul(value, nullptr, 0), path, MB_ICONERROR);
    return write_report("message=" + std::to_string(button) + "\n");
}

// PROBE_SEARCH=entered|stays: the runtime host's search on the command
// tail, from the probe's own directory or the one it was started in; ends
// with the search's exit code.
int probe_search(const char* path, const char* command_tail, const char* value)
{
    HostContext host;
    host.module_path = path;
    take_channel_option(command_tail, &host);
    bool entered = strcmp(value, "stays") != 0 && enter_module_directory(path);
    return static_cast<int>(find_runtime_and_start_application(&host, entered));
}

// PROBE_SUPERVISE: the supervisor's cycle on the command tail, ending with
// its exit code; as the runtime host it starts, reports its command line
// and channel to PROBE_CHILD_OUTPUT, or (PROBE_HOST_RECORD) the child it
// hands over the channel.
int probe_supervise(const char* path, const char* command_tail, const char*)
{
    if (!is_runtime_host(path, command_tail))
        return static_cast<int>(run_supervisor(path, command_tail));
    HostContext context;
    take_channel_option(command_tail, &context);
    char output[MAX_PATH + 1];
    if (GetEnvironmentVariableA("PROBE_CHILD_OUTPUT", output, sizeof output) > 0)
        SetEnvironmentVariableA("SETUP_PROBE_OUTPUT", output);
    char mode[32];
    if (GetEnvironmentVariableA("PROBE_HOST_RECORD", mode, sizeof mode) > 0)
        return write_report(report_child(&context, mode));
    return write_report("host_line=" + escape_row_value(GetCommandLineA()) + "\nchannel=" +
                        (context.channel ? "open" : "none") + "\n");
}

// Without a mode variable: the role steps on the command tail, reported as
// is_same, role, channel, arguments and inherited.
int probe_roles(const char* path, const char* command_tail)
{
    bool is_same = false;
    DWORD error = parent_is_same_image(path, &is_same);
    // The value the option names, looked at before the option is taken.
    HANDLE named = nullptr;
    const char* option = command_tail ? strstr(command_tail, "channel=") : nullptr;
    if (option != nullptr)
        named = reinterpret_cast<HANDLE>(static_cast<intptr_t>(atol(option + 8)));
    HostContext host;
    take_channel_option(command_tail, &host);
    DWORD flags = 0;
    std::string report = "is_same=" + (error != 0 ? "error:" + std::to_string(error) : std::to_string(is_same)) + "\n";
    report += std::string("role=") + (is_runtime_host(path, command_tail) ? "host" : "supervisor") + "\n";
    report += std::string("channel=") + (host.channel ? "open" : "none") + "\n";
    report += "arguments=" +
              (host.application_arguments ? escape_row_value(host.application_arguments) : std::string("null")) + "\n";
    report += std::string("inherited=") +
              (named != nullptr && GetHandleInformation(named, &flags) ? "open" : "closed") + "\n";
    close_channel(&host);
    return write_report(report);
}

// The modes a variable chooses, the first one set (and not empty) wins.
struct Mode {
    const char* variable;
    int (*run)(const char* path, const char* command_tail, const char* value);
};
constexpr Mode kModes[] = {
    {"PROBE_MESSAGE", probe_message},
    {"PROBE_SYSTEM_MESSAGE", probe_system_message},
    {"PROBE_SEARCH", probe_search},
    {"PROBE_SUPERVISE", probe_supervise},
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_tail, int)
{
    char path[MAX_PATH + 1];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH + 1);
    path[length <= MAX_PATH ? length : MAX_PATH] = '\0';

    char child_tail[2048] = "";
    SetLastError(0);
    DWORD tail_length = GetEnvironmentVariableA("PROBE_START_CHILD", child_tail, sizeof child_tail);
    if ((tail_length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND) &&  // set, maybe empty
        !probe_start_child(path, child_tail))
        return 2;

    for (const Mode& mode : kModes) {
        char value[64];
        if (GetEnvironmentVariableA(mode.variable, value, sizeof value) > 0)
            return mode.run(path, command_tail, value);
    }
    return probe_roles(path, command_tail);
}
