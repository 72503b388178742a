// Applier of BSDIFF40 binary patches. Portable: the C runtime's file
// functions only, so it builds on Linux too (sanitizers, fuzzer).
#pragma once

#include <stdint.h>

// What to apply: paths in the ANSI code page, and the SHA-256 digests the
// old and the new content must have (32 bytes each; null: not checked).
struct PatchRequest {
    const char* old_path;    // read only
    const char* new_path;    // created or replaced; may be old_path
    const char* patch_path;  // read only
    const unsigned char* old_sha256 = nullptr;
    const unsigned char* new_sha256 = nullptr;
};

// The step at which an application failed.
enum class PatchStep {
    none,
    arguments,         // a path missing from the request
    read_patch,        // the patch cannot be opened or read
    not_bsdiff40,      // no "BSDIFF40" at its start
    header,            // a header length that is negative or 2^31 or more
    control_block,     // a block that is no bzip2 stream, is broken or ends early
    difference_block,
    extra_block,
    does_not_fit,      // the control triples run past the new file's size
    stalled,           // the control triples stop advancing the new file
    read_old,          // the old file cannot be opened or read
    old_too_large,     // the old file is 2 GiB or more
    memory,            // no memory for the old or the new file
    old_digest,        // the old file's SHA-256 is not the one asked for
    new_digest,        // the new content's SHA-256 is not the one asked for
    write_new,         // the new file cannot be written
};

// Applies the patch to the old file and writes the new file. Returns 0 on
// success and 1 on any failure, naming in *failed_step the step that failed
// (none on success), having released everything it opened. The new content
// is built whole in memory and then written by write_file_content
// (file_replace.h): after a failure the new path holds what it held before
// (also when it is the old file itself), and no temporary file stays.
int apply_binary_patch(const PatchRequest& request, PatchStep* failed_step);

// Reads a patch number (8 bytes, little-endian magnitude in bits 0-62, sign
// in bit 63) into *value. Returns 0, or 1 when the magnitude does not fit
// in 31 bits (such a number is outside the applier's range).
int decode_patch_number(const unsigned char bytes[8], int32_t* value);
