// SHA-256 (FIPS 180-4), for the digests the patch tool checks. Portable.
#pragma once

#include <stddef.h>
#include <stdint.h>

const size_t kSha256Size = 32;

// The digest of `size` bytes at `bytes`.
void sha256_of(const unsigned char* bytes, size_t size, unsigned char digest[kSha256Size]);

// Reads a digest written as 64 hexadecimal digits (either case) into
// `digest`; false, with `digest` unspecified, for any other text.
bool sha256_from_hex(const char* text, unsigned char digest[kSha256Size]);
