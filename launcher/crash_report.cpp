#include "crash_report.h"

#include <stdio.h>
#include <string.h>

#include "exact_ansi.h"
#include "path_join.h"
#include "path_names.h"

namespace {

// Whether `directory` (with its trailing backslash, `length` bytes) holds
// the report `name` written at `since` or later; its path into `path`.
bool report_in(const char* directory, size_t length, const char* name, const FILETIME& since,
               char (&path)[MAX_PATH + 1])
{
    if (length == 0 || !join_path(path, sizeof path, directory, length, name, strlen(name)))
        return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    // One of an earlier process of the same id is not this crash's.
    return CompareFileTime(&data.ftLastWriteTime, &since) >= 0;
}

}  // namespace

bool find_crash_report(const char* own_path, DWORD process_id, const FILETIME& since, char (&path)[MAX_PATH + 1])
{
    char name[32];
    _snprintf(name, sizeof name, "hs_err_pid%lu.log", process_id);
    name[sizeof name - 1] = '\0';
    size_t directory_length = static_cast<size_t>(file_name_part(own_path) - own_path);
    if (report_in(own_path, directory_length, name, since, path))
        return true;
    char temp[MAX_PATH + 1];
    DWORD temp_length = exact_temp_path(MAX_PATH + 1, temp);
    return temp_length <= MAX_PATH && report_in(temp, temp_length, name, since, path);
}
