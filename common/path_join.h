// A name appended to a folder, the one way both programs build a path from
// its parts: one backslash between them, none where the folder already
// ends in '\\' or '/' (a drive's root, a folder written with its closing
// separator), none behind an empty folder (the name stays relative).
// Portable: no Win32 inside; for ANSI and for UTF-16 paths alike.
#pragma once

#include <stddef.h>
#include <string.h>

// Whether a name placed behind the `length` characters of `folder` needs
// a backslash before it.
template <typename Char>
bool separator_needed(const Char* folder, size_t length)
{
    return length > 0 && folder[length - 1] != Char('\\') && folder[length - 1] != Char('/');
}

// Writes `folder` (`folder_length` characters), the backslash it needs and
// `name` (`name_length` characters) into `path`, NUL-terminated, and the
// path's length to *length when it is given. `folder` may be `path` itself
// (the name is appended in place). False, with `path` unchanged, when the
// path and its NUL would not fit in `size` characters.
template <typename Char>
bool join_path(Char* path, size_t size, const Char* folder, size_t folder_length, const Char* name,
               size_t name_length, size_t* length = nullptr)
{
    // Each part against what is left of `size`: no sum can wrap.
    if (size == 0 || folder_length > size - 1)
        return false;
    size_t separator = separator_needed(folder, folder_length) ? 1 : 0;
    if (separator > size - 1 - folder_length || name_length > size - 1 - folder_length - separator)
        return false;
    memmove(path, folder, folder_length * sizeof(Char));
    Char* at = path + folder_length;
    if (separator != 0)
        *at++ = Char('\\');
    memmove(at, name, name_length * sizeof(Char));
    at[name_length] = Char('\0');
    if (length != nullptr)
        *length = folder_length + separator + name_length;
    return true;
}
