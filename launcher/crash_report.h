// HotSpot's report of a fatal error, hs_err_pid<process id>.log, which the
// crash prompt names so that the user can send it to support.
#pragma once

#include <windows.h>

// Finds the report of process `process_id` written at `since` or later:
// in the directory of `own_path` (the runtime's working directory), else
// in the temporary directory, where HotSpot writes it when the working
// directory is not writable. True with its full path in `path`.
bool find_crash_report(const char* own_path, DWORD process_id, const FILETIME& since, char (&path)[MAX_PATH + 1]);
