// The process-wide record of setup's last failure: its Win32 code, the
// source position (file name, line) of the call site that recorded it, and
// the next step the error report offers for its cause (0: none).
// Portable: no Win32 inside.
#pragma once

#include <stdint.h>

// Records a failure; overwrites every field. The file name is copied into
// a buffer of the record's own, reused while the new name fits. `hint`
// names the cause's next step as the call site knows it; the record keeps
// it as it is (the report gives it its meaning).
void last_error_set(uint32_t code, const char* file, int32_t line, uint32_t hint = 0);

uint32_t last_error_code();
const char* last_error_file();  // the stored name, or null
int32_t last_error_line();
uint32_t last_error_hint();
