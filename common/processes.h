// Process steps of both programs: starting a child (the launcher's, in
// process_start.cpp), waiting for an object, finding a process in a
// snapshot. Each returns a code and records nothing: callers record where
// the report should point.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <stddef.h>

// The most handles a child can be given by name (create_process).
constexpr size_t kMostInheritedHandles = 4;

// CreateProcessA with the default window. The child inherits exactly the
// `inherited_count` handles of `inherited` (inheritable ones; at most
// kMostInheritedHandles) and this process's standard handles where it has
// them as inheritable files or pipes (a redirected output goes on to the
// child; a console's are not passed, as a child without a window has a
// console of its own). No other handle reaches it, whatever else this
// process holds as inheritable. `application` may be null (then the first
// word of `command_line` is looked up). Returns 0 or the system's code.
DWORD create_process(const char* application, char* command_line, DWORD flags, const HANDLE* inherited,
                     size_t inherited_count, PROCESS_INFORMATION* process);

// WaitForSingleObject with INFINITE, repeated should it ever report
// WAIT_TIMEOUT: the documentation rules it out, and an ended wait must mean
// a signalled object on every system. Returns the last wait result; after
// WAIT_FAILED, GetLastError() tells why.
DWORD wait_without_timeout(HANDLE object);

// Walks the Toolhelp `snapshot` from its first entry to the process with
// `process_id`, into *entry. Returns 0, or the code of the failing step
// (ERROR_NO_MORE_FILES when no entry has that id). In UTF-16: the ANSI
// entry writes look-alikes ("ｕｐ2date.exe" as "up2date.exe") in a code
// page other than UTF-8.
DWORD find_process_entry(HANDLE snapshot, DWORD process_id, PROCESSENTRY32W* entry);
