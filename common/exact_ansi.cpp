#include "exact_ansi.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <utility>

#include "owners.h"
#include "path_names.h"
#include "string_convert.h"

namespace {

// A UTF-16 text read with the "returns the length, or the size needed"
// rule of the system's W functions; `read(buffer, units)` is one call.
template <typename Read>
DWORD read_wide(Read read, unique_malloc<wchar_t>* out, DWORD* out_length)
{
    DWORD units = MAX_PATH + 1;
    for (int attempt = 0; attempt < 4; ++attempt) {
        unique_malloc<wchar_t> text(static_cast<wchar_t*>(malloc(units * sizeof(wchar_t))));
        if (!text)
            return ERROR_OUTOFMEMORY;
        SetLastError(0);
        DWORD length = read(text.get(), units);
        if (length == 0) {
            DWORD error = GetLastError();
            if (error != 0)
                return error;
            text.get()[0] = L'\0';
        }
        if (length < units) {
            *out_length = length;
            *out = std::move(text);
            return 0;
        }
        // The text changed between the calls, or is longer than asked for.
        units = length + 1;
    }
    return ERROR_INSUFFICIENT_BUFFER;
}

// The exact ANSI form of `wide` into `buffer`, with the result contract of
// the ANSI functions.
DWORD give_ansi(const wchar_t* wide, DWORD length, char* buffer, DWORD size)
{
    if (length == 0) {
        if (size > 0)
            buffer[0] = '\0';
        return 0;
    }
    DWORD bytes = wide_to_ansi_buffer(wide, length, buffer, size);
    if (bytes >= size)
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return bytes;
}

// What `read` gives, into `buffer` exactly or not at all, with the result
// contract of the ANSI functions; an empty text fails with `empty_error`
// (0 for an empty environment value, as the ANSI call gives it).
template <typename Read>
DWORD read_exact(Read read, DWORD empty_error, char* buffer, DWORD size)
{
    if (size > 0)
        buffer[0] = '\0';
    unique_malloc<wchar_t> text;
    DWORD length = 0;
    if (DWORD error = read_wide(read, &text, &length)) {
        SetLastError(error);
        return 0;
    }
    if (length == 0) {
        SetLastError(empty_error);
        return 0;
    }
    return give_ansi(text.get(), length, buffer, size);
}

}  // namespace

DWORD exact_module_file_name(HMODULE module, char* buffer, DWORD size)
{
    if (size > 0)
        buffer[0] = '\0';
    // No more UTF-16 units than bytes are needed: a character never takes
    // fewer bytes in an ANSI code page than units in UTF-16.
    unique_malloc<wchar_t> wide(static_cast<wchar_t*>(malloc((size + 1) * sizeof(wchar_t))));
    if (!wide) {
        SetLastError(ERROR_OUTOFMEMORY);
        return 0;
    }
    DWORD length = GetModuleFileNameW(module, wide.get(), size + 1);
    if (length == 0)
        return 0;
    if (length > size) {  // filled: cut by the system, so too long here
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    return give_ansi(wide.get(), length, buffer, size);
}

DWORD exact_environment_variable(const char* name, char* buffer, DWORD size)
{
    if (size > 0)
        buffer[0] = '\0';
    unique_malloc<wchar_t> wide_name(ansi_to_wide(name));
    if (!wide_name)
        return 0;
    return read_exact([&](wchar_t* text, DWORD units) { return GetEnvironmentVariableW(wide_name.get(), text, units); },
                      0, buffer, size);
}

DWORD exact_temp_path(DWORD size, char* buffer)
{
    return read_exact([](wchar_t* text, DWORD units) { return GetTempPathW(units, text); }, ERROR_PATH_NOT_FOUND,
                      buffer, size);
}

DWORD exact_current_directory(DWORD size, char* buffer)
{
    if (size > 0)
        buffer[0] = '\0';
    unique_malloc<wchar_t> directory;
    DWORD length = 0;
    if (DWORD error = read_wide([](wchar_t* text, DWORD units) { return GetCurrentDirectoryW(units, text); },
                                &directory, &length)) {
        SetLastError(error);
        return 0;
    }
    if (length == 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    if (size == 0) {
        char empty = '\0';
        DWORD needed = wide_to_ansi_buffer(directory.get(), length, &empty, 0);
        return needed;  // the bytes with the NUL, or 0 when not exact
    }
    return give_ansi(directory.get(), length, buffer, size);
}

DWORD exact_full_path_name(const char* name, DWORD size, char* buffer, char** file_part)
{
    if (file_part != nullptr)
        *file_part = nullptr;
    if (size > 0)
        buffer[0] = '\0';
    unique_malloc<wchar_t> wide_name(ansi_to_wide(name));
    if (!wide_name)
        return 0;
    unique_malloc<wchar_t> path;
    DWORD length = 0;
    if (DWORD error = read_wide(
            [&](wchar_t* text, DWORD units) { return GetFullPathNameW(wide_name.get(), units, text, nullptr); }, &path,
            &length)) {
        SetLastError(error);
        return 0;
    }
    if (length == 0) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    DWORD bytes = give_ansi(path.get(), length, buffer, size);
    if (bytes == 0 || bytes >= size || file_part == nullptr)
        return bytes;
    // The file name follows the last separator; none after a final one.
    char* name_part = buffer + (file_name_part(buffer) - buffer);
    *file_part = *name_part != '\0' ? name_part : nullptr;
    return bytes;
}
