// The launcher's message boxes: string table entries formatted with their
// inserts, and the system's text for a code, shown in UTF-16.
#pragma once

#include <windows.h>

#include "owners.h"

// String table entry `string_id` formatted with `inserts`, in a new
// UTF-16 text freed with LocalFree; null when a step failed (GetLastError
// tells why). A string insert (%n, %n!s!) is a char* in the ANSI code page,
// as the launcher holds its names and paths, converted to UTF-16 here,
// once; one whose bit 1 << (n - 1) is set in `wide_inserts` is a wchar_t*
// already. Numbers are taken as they are.
wchar_t* format_resource_text(UINT string_id, const DWORD_PTR* inserts, DWORD wide_inserts = 0);

// Shows `text` in a box without owner, with the ANSI `title` and `style`.
// Returns the button pressed, or 0 when no box was shown.
int show_message(const wchar_t* text, const char* title, UINT style);

// Shows string table entry `string_id` formatted with `inserts` (ANSI
// strings) in a box with `title` and `style`. Returns the button pressed,
// or 0 when a step failed (GetLastError tells why).
int show_resource_message(UINT string_id, const DWORD_PTR* inserts, const char* title, UINT style);

// Shows the system's text for `error` in a box with `title` and `style`;
// its inserts show an ellipsis. Returns the button pressed, or 0 when
// there is no text or no box.
int show_system_message(DWORD error, const char* title, UINT style);

// Appends `separator` and `piece` to the UTF-16 text at *text (malloc). Without
// memory, or with no text, nothing is added.
void append_text(unique_malloc<wchar_t>* text, const wchar_t* separator, const wchar_t* piece);

// As append_text, taking `piece` (LocalFree); a null piece adds nothing.
void append_piece(unique_malloc<wchar_t>* text, const wchar_t* separator, wchar_t* piece);
