// The JVM option list every Java runtime of the launcher is given: the
// launcher's fixed six, then the options files' ones.
#pragma once

#include <windows.h>

// Writes the six JVM options, then the `file_option_count` options at
// `file_options` (each NUL-terminated, one after the other), into a new
// buffer (the caller frees it with free()): `lead_room` bytes left
// unwritten in front, then the options, one NUL, then `trail_room` more
// bytes. With `separator` NUL each option is NUL-terminated and the list
// ends with an empty string; otherwise the properties, and file options
// with blanks or quotes, are quoted, and every option is followed by
// `separator`. *option_count (optional) receives their number on success.
// Returns 0 or ERROR_OUTOFMEMORY.
DWORD build_jvm_options(const char* file_options, int file_option_count, size_t lead_room, char separator,
                        size_t trail_room, char** out_buffer, int* option_count);
