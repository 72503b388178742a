// BrackmoorVC.exe, the application launcher: the entry of both roles.
#include <windows.h>

#include <string.h>

#include "exact_ansi.h"
#include "outside_options.h"
#include "owners.h"
#include "roles.h"
#include "runtime_search.h"
#include "string_convert.h"
#include "supervisor.h"
#include "trace.h"

// The Java feature versions this launcher takes, set when it is built
// (launcher/CMakeLists.txt); 0: no bound.
#ifndef BRACKMOOR_JAVA_MIN_VERSION
#define BRACKMOOR_JAVA_MIN_VERSION 0
#endif
#ifndef BRACKMOOR_JAVA_MAX_VERSION
#define BRACKMOOR_JAVA_MAX_VERSION 0
#endif

namespace {

// Where this instance stands, for the trace.
void trace_places(const char* module_path)
{
    if (!tracing())
        return;
    char directory[MAX_PATH + 1];
    DWORD length = exact_current_directory(MAX_PATH + 1, directory);
    trace("module path %s", module_path);
    trace("working directory %s", length > 0 && length <= MAX_PATH ? directory : "(not known)");
}

// Whether the ANSI command line is the one the user gave: in a code page
// other than UTF-8 the system writes look-alikes or "?" for characters it
// lacks, and such arguments could name other files.
bool command_line_is_exact()
{
    unique_malloc<char> exact(wide_to_ansi(GetCommandLineW()));
    return exact && strcmp(exact.get(), GetCommandLineA()) == 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_tail, int)
{
    // A GUI program starts without a console. Each role attaches to its
    // parent's, if there is one: the supervisor to that of the command
    // prompt it was started from, the runtime host to the supervisor's, so
    // that what a Java runtime in the host's process writes to the standard
    // handles (its own messages, the application's System.out) can reach
    // that prompt. The launcher itself writes nothing there: its trace is a
    // file.
    AttachConsole(ATTACH_PARENT_PROCESS);

    // A path that does not fit in 260 bytes, or that the ANSI code page
    // cannot write exactly, is never used: cut or changed, it could name
    // another program. Nothing starts then, and nor does it from arguments
    // the system changed.
    char path[MAX_PATH + 1];
    DWORD length = exact_module_file_name(nullptr, path, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH || !command_line_is_exact())
        return 0;
    const char* module_path = path;

    // The exit code: the supervisor's is the application's (supervisor.h).
    DWORD exit_code = 0;
    bool is_host = is_runtime_host(module_path, command_tail);
    trace_start(is_host ? "host" : "supervisor");
    if (is_host) {
        HostContext host;
        host.module_path = module_path;
        host.java_minimum = BRACKMOOR_JAVA_MIN_VERSION;
        host.java_maximum = BRACKMOOR_JAVA_MAX_VERSION;
        take_channel_option(command_tail, &host);
        bool in_own_directory = enter_module_directory(module_path);
        trace_places(module_path);
        if (host.java_minimum != 0 && host.java_maximum != 0)
            trace("Java versions taken: %u to %u", host.java_minimum, host.java_maximum);
        else if (host.java_minimum != 0)
            trace("Java versions taken: %u or later", host.java_minimum);
        else if (host.java_maximum != 0)
            trace("Java versions taken: %u or earlier", host.java_maximum);
        trace("channel %s, application arguments [%s]", host.channel ? "open" : "none",
              host.application_arguments != nullptr ? host.application_arguments : "(none)");
        read_options_files(module_path, &host.file_options);
        trace_environment_options();
        exit_code = find_runtime_and_start_application(&host, in_own_directory);
    } else {
        trace_places(module_path);
        exit_code = run_supervisor(module_path, command_tail);
    }
    trace("ends, exit code %lu", exit_code);
    trace_stop();
    return static_cast<int>(exit_code);
}
