// The texts a program shows: entries of its own string table, formatted
// with their inserts, and the system's text for a code.
#pragma once

#include <windows.h>

#include "owners.h"

// The longest string table entry the programs load, its NUL included.
constexpr int kStringResourceChars = 1024;

// Loads string table entry `id` of the running program into `text`;
// false when there is none.
bool load_string_resource(UINT id, char (&text)[kStringResourceChars]);

// String table entry `id` with FormatMessage's inserts %1, %2, ... taken
// from `inserts`, into *text (released with LocalFree); false when a step
// failed (GetLastError tells why).
bool format_string_resource(UINT id, const DWORD_PTR* inserts, unique_hlocal<char>* text);

// The system's text for `code` in the user's language, into *text. A text
// with inserts ("%1 is not a valid Win32 application.") cannot be
// formatted without arguments: it is given as it stands. False when the
// system has no text for the code.
bool system_text(DWORD code, unique_hlocal<char>* text);

// system_text on one line: without its closing line break and blanks.
// Returns the length, 0 when there is no text.
DWORD system_text_line(DWORD code, unique_hlocal<char>* text);
