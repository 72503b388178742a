// The texts a program shows: entries of its own string table, formatted
// with their inserts, and the system's text for a code. All in UTF-16 and
// in one language, the display language Windows chose for the user, so a
// box reads right whatever the ANSI code page can write.
#pragma once

#include <windows.h>

#include "owners.h"

// The longest string table entry the programs load, its NUL included.
constexpr int kStringResourceChars = 1024;

// The language of the running program's texts: that of the string table
// the system's resource loader chose for the user (Windows: the thread's
// preferred UI languages, then the user's, then the system's, a table of
// the language without a region, then English), never the regional
// format. 0 for a program without a string table.
LANGID text_language();

// Loads string table entry `id` of the running program, in the table the
// system chose (see text_language), into `text`, cut at its size as
// LoadString cuts; false when there is none.
bool load_string_resource(UINT id, wchar_t (&text)[kStringResourceChars]);

// String table entry `id` with FormatMessage's inserts %1, %2, ... taken
// from `inserts`, into *text (released with LocalFree); false when a step
// failed (GetLastError tells why). String inserts are UTF-16 (wchar_t*):
// convert the program's ANSI names and paths once, with ansi_to_wide.
bool format_string_resource(UINT id, const DWORD_PTR* inserts, unique_hlocal<wchar_t>* text);

// The system's text for `code` in the language of the program's texts
// (else in the user's), into *text. The inserts some texts hold ("%1 is
// not a valid Win32 application.") name `file` (ANSI) where the caller
// knows which file the code is about, else an ellipsis: never a literal
// "%1". False when the system has no text for the code.
bool system_text(DWORD code, const char* file, unique_hlocal<wchar_t>* text);

// The system's text for `code` in the ANSI code page and the user's
// language, on one line, its inserts as they stand (the trace's form).
// Returns the length, 0 when there is no text.
DWORD system_text_line(DWORD code, unique_hlocal<char>* text);
