// The fixed JVM option list every Java runtime of the launcher is given.
#pragma once

#include <windows.h>

// The options of the options files, in the ANSI code page, each
// NUL-terminated, in file order (the installation's, then the user's);
// null, 0 and 0 when there are none. Set by read_options_files.
extern char* file_jvm_options;
extern size_t file_jvm_options_size;  // bytes, the NULs included
extern int file_jvm_option_count;

// Runtime host, before its search: reads the options files of the
// launcher at `own_path`. A file that is absent, unreadable, beyond the
// bounds or not taken adds nothing; the trace says which and why.
void read_options_files(const char* own_path);
void free_options_files();

// Writes the six JVM options, then the options files' ones, into a new
// buffer (the caller frees it with free()): `lead_room` bytes left
// unwritten in front, then the options, one NUL, then `trail_room` more
// bytes. With `separator` NUL each option is NUL-terminated and the list
// ends with an empty string; otherwise the properties, and file options
// with blanks or quotes, are quoted, and every option is followed by
// `separator`. *option_count (optional) receives their number on success.
// Returns 0 or ERROR_OUTOFMEMORY.
DWORD build_jvm_options(size_t lead_room, char separator, size_t trail_room, char** out_buffer, int* option_count);
