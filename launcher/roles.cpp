#include "roles.h"

#include <psapi.h>

#include <stdint.h>
#include <string.h>

#include "ascii_case.h"
#include "channel.h"
#include "exact_ansi.h"
#include "owners.h"
#include "processes.h"
#include "string_convert.h"

DWORD parent_is_same_image(const char* own_path, bool* is_same)
{
    unique_hfile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return GetLastError();
    PROCESSENTRY32W entry;
    if (DWORD error = find_process_entry(snapshot.get(), GetCurrentProcessId(), &entry))
        return error;
    snapshot.reset();

    unique_handle parent(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, entry.th32ParentProcessID));
    if (!parent)
        return GetLastError();
    // In UTF-16 and converted exactly: a look-alike of the own path is
    // another program. A path that does not fit is another one too.
    wchar_t wide_path[MAX_PATH + 1];
    DWORD wide_length = GetModuleFileNameExW(parent.get(), nullptr, wide_path, MAX_PATH + 1);
    if (wide_length == 0)
        return GetLastError();
    char parent_path[MAX_PATH + 1];
    DWORD length = wide_length > MAX_PATH ? MAX_PATH + 1
                                          : wide_to_ansi_buffer(wide_path, wide_length, parent_path, MAX_PATH + 1);
    if (length == 0)
        return GetLastError();
    if (length > MAX_PATH) {
        *is_same = false;
        return 0;
    }
    // The whole paths, letters A to Z in any case: a parent whose path is
    // only the beginning of the own one is another program.
    *is_same = strlen(own_path) == length && same_ascii_letters(parent_path, own_path, length);
    return 0;
}

bool is_runtime_host(const char* own_path, const char* command_tail)
{
    // The command tail first: a start by the user, which has no channel
    // option, then takes no process snapshot.
    if (!begins_with_channel_option(command_tail))
        return false;
    bool is_same = false;
    parent_is_same_image(own_path, &is_same);
    return is_same;
}

namespace {

// Whether `handle` can be the channel's write end: a handle this process
// holds (GetHandleInformation knows it), inheritable as the supervisor
// made it and as inheriting keeps it, and a pipe. Any other number is
// none of the host's business: it is neither used nor closed.
bool is_inherited_pipe(HANDLE handle)
{
    DWORD flags = 0;
    if (!GetHandleInformation(handle, &flags) || (flags & HANDLE_FLAG_INHERIT) == 0)
        return false;
    return GetFileType(handle) == FILE_TYPE_PIPE;
}

}  // namespace

void take_channel_option(const char* command_tail, HostContext* host)
{
    if (command_tail == nullptr)
        return;
    int32_t number = 0;
    if (!read_channel_option(command_tail, &number, &host->application_arguments))
        return;
    // Sign-extended to a handle, as the supervisor's handle value was cut to 32 bits.
    HANDLE inherited = reinterpret_cast<HANDLE>(static_cast<intptr_t>(number));
    if (number == 0 || !is_inherited_pipe(inherited))
        return;
    HANDLE copy = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), inherited, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        host->channel.reset(copy);
    // Closed either way: no process the host starts may hold the write end.
    CloseHandle(inherited);
}

bool enter_module_directory(const char* own_path)
{
    char directory[MAX_PATH + 1];
    char* file_part = nullptr;
    // MAX_PATH as the size, so MAX_PATH - 1 characters is the longest path
    // that fits: with its NUL it is within the MAX_PATH characters that
    // SetCurrentDirectoryA takes, and so is the directory cut from it.
    DWORD length = exact_full_path_name(own_path, MAX_PATH, directory, &file_part);
    if (length == 0 || length > MAX_PATH - 1)
        return false;
    if (file_part == nullptr || *file_part == '\0')
        return false;
    *file_part = '\0';
    return SetCurrentDirectoryA(directory) != 0;
}
