#include "trace_log.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "exact_ansi.h"
#include "message_text.h"
#include "owners.h"
#include "path_join.h"
#include "string_convert.h"

namespace {

HANDLE trace_file = INVALID_HANDLE_VALUE;
const char* trace_role = "";

// The log's path from `variable`, or false when there is to be none.
bool trace_path(const char* variable, const char* default_name, char* path, DWORD size)
{
    DWORD length = exact_environment_variable(variable, path, size);
    if (length == 0 || length >= size)
        return false;
    if (strcmp(path, "1") != 0)
        return true;
    length = exact_environment_variable("TEMP", path, size);
    return length != 0 && length < size && join_path(path, size, path, length, default_name, strlen(default_name));
}

// `line` (ANSI, ending in CR LF) appended to the log as UTF-8, in one write
// so that the lines of two processes never mix.
void write_line(const char* line)
{
    unique_malloc<wchar_t> wide(ansi_to_wide(line));
    if (!wide)
        return;
    int size = WideCharToMultiByte(CP_UTF8, 0, wide.get(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return;
    unique_malloc<char> utf8(static_cast<char*>(malloc(static_cast<size_t>(size))));
    if (!utf8 || WideCharToMultiByte(CP_UTF8, 0, wide.get(), -1, utf8.get(), size, nullptr, nullptr) != size)
        return;
    // Processes of one log write at the same moments: one at a time, under
    // a lock on a byte far past any log's end (Wine's appends are no atomic
    // operation across processes, and a line of one could overwrite another's).
    OVERLAPPED place = {};
    place.Offset = 0xFFFFFFFE;
    place.OffsetHigh = 0x7FFFFFFF;
    bool locked = LockFileEx(trace_file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &place) != FALSE;
    DWORD written = 0;
    WriteFile(trace_file, utf8.get(), static_cast<DWORD>(size - 1), &written, nullptr);
    if (locked)
        UnlockFileEx(trace_file, 0, 1, 0, &place);
}

// Formats the time, process id, role and the text into one line.
void write_formatted(const char* suffix, const char* format, va_list arguments)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char head[64];
    int head_length = _snprintf(head, sizeof head, "%04u-%02u-%02u %02u:%02u:%02u.%03u [%lu] %s: ", now.wYear,
                                now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
                                GetCurrentProcessId(), trace_role);
    if (head_length < 0)
        return;
    va_list copy;
    va_copy(copy, arguments);
    int text_length = _vscprintf(format, copy);
    va_end(copy);
    if (text_length < 0)
        return;
    size_t suffix_length = strlen(suffix);
    static const char kLineEnd[] = "\r\n";
    size_t size = static_cast<size_t>(head_length) + static_cast<size_t>(text_length) + suffix_length + sizeof kLineEnd;
    unique_malloc<char> line(static_cast<char*>(malloc(size)));
    if (!line)
        return;
    memcpy(line.get(), head, static_cast<size_t>(head_length));
    char* text = line.get() + head_length;
    if (_vsnprintf(text, static_cast<size_t>(text_length) + 1, format, arguments) != text_length)
        return;
    memcpy(text + text_length, suffix, suffix_length);
    memcpy(text + text_length + suffix_length, kLineEnd, sizeof kLineEnd);
    write_line(line.get());
}

}  // namespace

void trace_open(const char* variable, const char* default_name, const char* role)
{
    char path[MAX_PATH + 1];
    if (!trace_path(variable, default_name, path, sizeof path))
        return;
    // Appending only (read access only for the lock of write_line), shared
    // with the program's other processes; never inherited by the processes
    // it starts.
    unique_hfile file(CreateFileA(path, FILE_READ_DATA | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Only a file on a disk: a pipe or a device could block the program.
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK)
        return;
    trace_file = file.release();
    trace_role = role;
}

bool tracing()
{
    return trace_file != INVALID_HANDLE_VALUE;
}

void trace(const char* format, ...)
{
    if (!tracing())
        return;
    DWORD error = GetLastError();
    va_list arguments;
    va_start(arguments, format);
    write_formatted("", format, arguments);
    va_end(arguments);
    SetLastError(error);
}

void trace_result(DWORD code, const char* format, ...)
{
    if (!tracing())
        return;
    DWORD error = GetLastError();
    char suffix[600];
    unique_hlocal<char> text;
    DWORD length = system_text_line(code, &text);
    _snprintf(suffix, sizeof suffix, ": %lu (%s)", code, length > 0 ? text.get() : "no system text");
    suffix[sizeof suffix - 1] = '\0';
    va_list arguments;
    va_start(arguments, format);
    write_formatted(suffix, format, arguments);
    va_end(arguments);
    SetLastError(error);
}

void trace_stop()
{
    if (tracing())
        CloseHandle(trace_file);
    trace_file = INVALID_HANDLE_VALUE;
}
