// Letter case as the launcher compares names and options: the letters A to
// Z only, whatever the code page. Portable: no Win32 inside.
#pragma once

#include <stddef.h>

inline char lower_ascii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the first `length` bytes of `a` and `b` are the same, the
// letters A to Z in either case.
inline bool same_ascii_letters(const char* a, const char* b, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i]))
            return false;
    return true;
}
