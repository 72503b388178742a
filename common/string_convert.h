// Conversion of NUL-terminated strings between the thread's ANSI code page
// and UTF-16, shared by both programs.
#pragma once

#include <windows.h>

// Returns a new UTF-16 copy of `text` read in the thread's ANSI code page
// (CP_THREAD_ACP), or nullptr on failure with the reason in GetLastError().
// The caller releases the result with free().
wchar_t* ansi_to_wide(const char* text);

// Returns a new copy of `text` in the thread's ANSI code page, or nullptr on
// failure with the reason in GetLastError(). Characters the code page cannot
// represent become its default character: no best-fit look-alikes
// (WC_NO_BEST_FIT_CHARS), so the text never turns into other, valid-looking
// characters. The caller releases the result with free().
char* wide_to_ansi(const wchar_t* text);
