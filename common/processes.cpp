/*
 * Waits on a kernel object and searches a process snapshot, two independent steps that share no
 * state.
 */
#include "processes.h"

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
    // Process32FirstW fails unless dwSize is set beforehand.
    entry->dwSize = sizeof *entry;
    if (!Process32FirstW(snapshot, entry))
        return GetLastError();
    while (entry->th32ProcessID != process_id) {
        // When this fails, *entry does not describe the wanted process.
        if (!Process32NextW(snapshot, entry))
            return GetLastError();
    }
    return 0;
}
