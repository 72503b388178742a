// BrackmoorVC.exe, the application launcher: the entry of both roles.
#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "exact_ansi.h"
#include "options_file_reading.h"
#include "launcher.h"
#include "owners.h"
#include "roles.h"
#include "string_convert.h"
#include "trace.h"

namespace {

// Where this instance stands, for the trace.
void trace_places()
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
    AttachConsole(ATTACH_PARENT_PROCESS);

    // A path that does not fit in 260 bytes, or that the ANSI code page
    // cannot write exactly, is never used: cut or changed, it could name
    // another program. Nothing starts then, and nor does it from arguments
    // the system changed.
    char path[MAX_PATH + 1];
    DWORD length = exact_module_file_name(nullptr, path, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH || !command_line_is_exact())
        return 0;
    module_path = static_cast<char*>(malloc(length + 1));
    if (module_path == nullptr)
        return 0;
    memcpy(module_path, path, length);
    module_path[length] = '\0';

    // The exit code: the supervisor's is the application's (launcher.h).
    DWORD exit_code = 0;
    bool is_same = false;
    parent_is_same_image(module_path, &is_same);
    trace_start(is_same ? "host" : "supervisor");
    if (is_same) {
        take_channel_option(command_tail);
        bool in_own_directory = enter_module_directory(module_path);
        trace_places();
        trace("channel %s, application arguments [%s]", channel != INVALID_HANDLE_VALUE ? "open" : "none",
              application_arguments != nullptr ? application_arguments : "(none)");
        read_options_files(module_path);
        exit_code = find_runtime_and_start_application(module_path, in_own_directory);
        free_options_files();
    } else {
        trace_places();
        exit_code = run_supervisor(module_path, command_tail);
    }
    trace("ends, exit code %lu", exit_code);
    trace_stop();
    free(module_path);
    module_path = nullptr;
    return static_cast<int>(exit_code);
}
