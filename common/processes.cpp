#include "processes.h"

#include <string.h>

DWORD create_process(const char* application, char* command_line, DWORD flags, PROCESS_INFORMATION* process)
{
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    if (!CreateProcessA(application, command_line, nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup,
                        process))
        return GetLastError();
    return 0;
}

DWORD wait_without_timeout(HANDLE object)
{
    DWORD waited;
    do {
        waited = WaitForSingleObject(object, INFINITE);
    } while (waited == WAIT_TIMEOUT);
    return waited;
}

DWORD find_process_entry(HANDLE snapshot, DWORD process_id, PROCESSENTRY32W* entry)
{
    entry->dwSize = sizeof *entry;
    if (!Process32FirstW(snapshot, entry))
        return GetLastError();
    while (entry->th32ProcessID != process_id) {
        if (!Process32NextW(snapshot, entry))
            return GetLastError();
    }
    return 0;
}
