// The process-wide record of setup's last failure: its Win32 code and the
// source position (file name, line) of the call site that recorded it.
// Portable: no Win32 inside.
#pragma once

#include <stdint.h>

// Records a failure; overwrites all three fields. The file name is copied
// into a buffer of the record's own, reused while the new name fits.
void last_error_set(uint32_t code, const char* file, int32_t line);

uint32_t last_error_code();
const char* last_error_file();  // the stored name, or null
int32_t last_error_line();
