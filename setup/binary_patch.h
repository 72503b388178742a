// Applier of BSDIFF40 binary patches. Portable: the C runtime's file
// functions only, so it builds on Linux too (sanitizers, fuzzer).
#pragma once

#include <stdint.h>

// Applies the patch argv[3] to the old file argv[1] and writes the new file
// argv[2] (argc must be 4; argv[0] is not used). Returns 0 on success and 1
// on any failure, having released everything it opened. The new file is
// put in place by a move once it is complete, so after a failure the new
// path holds what it held before (also when it is the old file itself); a
// device (NUL) or a target that cannot be replaced by a move (held open by
// another process) is written in place instead. No temporary file stays.
int apply_binary_patch(int argc, char** argv);

// Reads a patch number (8 bytes, little-endian magnitude in bits 0-62, sign
// in bit 63) into *value. Returns 0, or 1 when the magnitude does not fit
// in 31 bits (such a number is outside the applier's range).
int decode_patch_number(const unsigned char bytes[8], int32_t* value);
