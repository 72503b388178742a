// The fixed JVM option list every Java runtime of the launcher is given.
#pragma once

#include <windows.h>

// Writes the six JVM options into a new buffer (the caller frees it with
// free()): `lead_room` bytes left unwritten in front, then the options,
// one NUL, then `trail_room` more bytes. With `separator` NUL each option is
// NUL-terminated and the list ends with an empty string; otherwise the
// properties are quoted and every option is followed by `separator`.
// *option_count (optional) receives 6 on success. Returns 0 or 14.
DWORD build_jvm_options(size_t lead_room, char separator, size_t trail_room, char** out_buffer, int* option_count);
