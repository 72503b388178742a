// BrackmoorVC.exe, the application launcher: the entry of both roles.
#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "jvm_options.h"
#include "launcher.h"
#include "roles.h"
#include "trace.h"

namespace {

// Where this instance stands, for the trace.
void trace_places()
{
    if (!tracing())
        return;
    char directory[MAX_PATH + 1];
    DWORD length = GetCurrentDirectoryA(MAX_PATH + 1, directory);
    trace("module path %s", module_path);
    trace("working directory %s", length > 0 && length <= MAX_PATH ? directory : "(not known)");
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_tail, int)
{
    AttachConsole(ATTACH_PARENT_PROCESS);

    char path[MAX_PATH + 1];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH + 1);
    if (length == 0)
        return 0;
    if (length > MAX_PATH)  // the buffer was filled: go on with the first 260 characters
        length = MAX_PATH;
    module_path = static_cast<char*>(malloc(length + 1));
    if (module_path == nullptr)
        return 0;
    memcpy(module_path, path, length);
    module_path[length] = '\0';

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
        find_java_runtime(module_path, in_own_directory);
        free_options_files();
    } else {
        trace_places();
        run_supervisor(module_path, command_tail);
    }
    trace("ends");
    trace_stop();
    free(module_path);
    module_path = nullptr;
    return 0;
}
