// The launcher's message boxes: string table entries formatted with their
// inserts, and the system's text for a code.
#pragma once

#include <windows.h>

#include "owners.h"

// String table entry `string_id` formatted with `inserts`, in a new text
// freed with LocalFree; null when a step failed (GetLastError tells why).
char* format_resource_text(UINT string_id, const DWORD_PTR* inserts);

// Shows string table entry `string_id` formatted with `inserts` in a box
// with `title` and `style`. Returns the button pressed, or 0 when a step
// failed (GetLastError tells why).
int show_resource_message(UINT string_id, const DWORD_PTR* inserts, const char* title, UINT style);

// Shows the system's text for `error` in a box with `title` and `style`; a
// text with inserts is shown as it is. Returns the button pressed, or 0
// when there is no text or no box.
int show_system_message(DWORD error, const char* title, UINT style);

// Appends `separator` and `piece` to the text at *text (malloc). Without
// memory, or with no text, nothing is added.
void append_text(unique_malloc<char>* text, const char* separator, const char* piece);

// As append_text, taking `piece` (LocalFree); a null piece adds nothing.
void append_piece(unique_malloc<char>* text, const char* separator, char* piece);
