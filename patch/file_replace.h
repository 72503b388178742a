// Writing a file's whole new content so that a failure never leaves it
// half-written and a success leaves it durable on the disk. Portable: the
// C runtime's descriptor functions, with the Win32 file functions on
// Windows for what the runtime cannot do there.
#pragma once

#include <stdint.h>

// Makes the `size` bytes at `bytes` the content of the file at `path`
// (ANSI code page), creating it when it is missing; true on success.
//
// A file that a move can replace gets its content through a temporary
// file of a short generated name beside it (made through the "\\?\" form
// where the directory is long): written, flushed to the disk, given the
// target's attributes, security descriptor and creation time (its mode
// and owner on Linux), and moved over the target with write-through.
// After a failure the path holds what it held before and no temporary
// file stays.
//
// Written in place, so that the file every name refers to gets the
// content: a device (NUL), a link (a reparse point, a name that resolves
// to another file, a file with more than one hard link) and a target the
// move cannot replace (held open by another process without delete
// sharing). The part beyond the old end is written first, and cut off
// again when that fails, so a full disk loses nothing; only then is the
// old part overwritten, which needs no new room on the disk, and the file
// is cut to its new size and flushed.
bool write_file_content(const char* path, const unsigned char* bytes, int32_t size);
