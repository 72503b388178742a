/*
 * Takes snapshots of the system's processes and searches them by executable name. Both lookups
 * call running_processes() anew, so each answer comes from a fresh snapshot, and the process may
 * have ended by the time its id is used.
 */
#include "process_list.h"

#include <tlhelp32.h>

#include "owners.h"

std::vector<RunningProcess> running_processes()
{
    std::vector<RunningProcess> processes;
    unique_hfile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry;
    // Process32FirstW fails unless dwSize holds the structure's size beforehand.
    entry.dwSize = sizeof entry;
    if (!snapshot || !Process32FirstW(snapshot.get(), &entry))
        return processes;
    do
        processes.push_back({entry.th32ProcessID, entry.th32ParentProcessID, entry.szExeFile});
    while (Process32NextW(snapshot.get(), &entry));
    return processes;
}

DWORD child_process(DWORD parent, const wchar_t* name)
{
    for (const RunningProcess& process : running_processes())
        if (process.parent == parent && _wcsicmp(process.name.c_str(), name) == 0)
            return process.id;
    return 0;
}

DWORD only_process(const wchar_t* name)
{
    DWORD found = 0;
    int count = 0;
    for (const RunningProcess& process : running_processes())
        if (_wcsicmp(process.name.c_str(), name) == 0) {
            found = process.id;
            ++count;
        }
    return count == 1 ? found : 0;
}
