// Conversion of NUL-terminated strings between the process's ANSI code
// page and UTF-16, shared by both programs.
#pragma once

#include <windows.h>

// Returns a new UTF-16 copy of `text` read in the ANSI code page (CP_ACP,
// the one the system's ANSI functions use: UTF-8 where the manifest's code
// page entry is honoured), or nullptr on failure with the reason in
// GetLastError(). The caller releases the result with free().
wchar_t* ansi_to_wide(const char* text);

// Returns a new copy of `text` in the ANSI code page, or nullptr on failure
// with the reason in GetLastError(). The copy is exact or there is none:
// no best-fit look-alikes (WC_NO_BEST_FIT_CHARS) and no default character,
// so a text the code page cannot write fails with
// ERROR_NO_UNICODE_TRANSLATION instead of turning into another, valid-
// looking one. The caller releases the result with free().
char* wide_to_ansi(const wchar_t* text);

// Writes the exact ANSI form of the `length` UTF-16 units at `text` and a
// NUL into `buffer` of `size` bytes. Returns the number of bytes written
// without the NUL when they fit; a value of `size` or more (the bytes
// needed with the NUL) when they do not, leaving `buffer` empty; 0 with
// ERROR_NO_UNICODE_TRANSLATION when the code page cannot write the text
// exactly. Never cuts: a text is used whole or not at all.
DWORD wide_to_ansi_buffer(const wchar_t* text, size_t length, char* buffer, DWORD size);
