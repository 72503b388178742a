// Applier of BSDIFF40 binary patches. Portable: the C runtime's file
// functions only, so it builds on Linux too (sanitizers, fuzzer).
#pragma once

#include <stdint.h>

// Applies the patch argv[3] to the old file argv[1] and writes the new file
// argv[2] (argc must be 4; argv[0] is not used). Returns 0 on success and 1
// on any failure, having released everything it opened. The new content is
// built whole in memory and then written by write_file_content
// (file_replace.h): after a failure the new path holds what it held before
// (also when it is the old file itself), and no temporary file stays.
int apply_binary_patch(int argc, char** argv);

// The step at which an application failed.
enum class PatchStep {
    none,
    arguments,         // a count other than 4
    read_patch,        // the patch cannot be opened or read
    not_bsdiff40,      // no "BSDIFF40" at its start
    header,            // a header length that is negative or 2^31 or more
    control_block,     // a block that is no bzip2 stream, is broken or ends early
    difference_block,
    extra_block,
    does_not_fit,      // the control triples run past the new file's size
    read_old,          // the old file cannot be opened or read
    old_too_large,     // the old file is 2 GiB or more
    memory,            // no memory for the old or the new file
    write_new,         // the new file cannot be written
};

// apply_binary_patch, naming in *failed_step the step that failed (none on
// success).
int apply_binary_patch_step(int argc, char** argv, PatchStep* failed_step);

// Reads a patch number (8 bytes, little-endian magnitude in bits 0-62, sign
// in bit 63) into *value. Returns 0, or 1 when the magnitude does not fit
// in 31 bits (such a number is outside the applier's range).
int decode_patch_number(const unsigned char bytes[8], int32_t* value);
