// The system layer of write_file_content (file_replace.h): what the
// portable steps of file_replace.cpp ask of each system. Windows is
// file_replace_win32.cpp, Linux file_replace_posix.cpp; each defines
// PathChar and Target in its header.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "unique_resource.h"

// What a target path names.
enum class ReplaceKind { missing, plain, link, device, other };

#ifdef _WIN32
#include "file_replace_win32.h"
#else
#include "file_replace_posix.h"
#endif

using unique_path = unique_malloc<PathChar>;  // a NUL-terminated path

// Gives *path a new block for `length` characters and the NUL; false
// without memory.
inline bool allocate_path(unique_path* path, size_t length)
{
    path->reset(static_cast<PathChar*>(malloc((length + 1) * sizeof(PathChar))));
    return path->valid();
}

// The C runtime's descriptor functions on paths of the system's own
// characters (UTF-16 on Windows, where the "\\?\" form needs the wide
// functions), in binary mode.
int fd_open(const PathChar* path, int flags, int mode = 0);
int fd_write(int fd, const void* from, unsigned count);
int64_t fd_seek(int fd, int64_t offset, int origin);
bool fd_resize(int fd, int64_t size);
bool fd_flush(int fd);  // the file's content on the disk
extern const int kWriteOnly;     // open an existing file for writing
extern const int kNewWriteOnly;  // create a file that must not exist yet
extern const int kNewFileMode;

// The path as the system's functions take it, into *storage (which owns
// it where the form differs from `path`): *target_path, the length of its
// directory part with the separator in *directory, and whether it names a
// device (*device: then it is only written in place). False when the path
// cannot be taken.
bool prepare_target(const char* path, unique_path* storage, const PathChar** target_path, size_t* directory,
                    bool* device);

// What `path` (directory part `directory` long) names, and for a plain
// file what a move must carry over from it, into *target.
void classify(const PathChar* path, size_t directory, Target* target);

// Gives the open temporary file `fd` (named `temporary`) the identity of
// the plain file `target`, before its flush; false when that fails.
bool keep_identity(int fd, const PathChar* temporary, const Target& target);

// Moves the complete temporary file over `path`, the move on the disk when
// it returns; false when the system refuses, the target as it was.
bool move_over(const PathChar* temporary, const PathChar* path, const Target& target);

// Removes a temporary file that will not become the target.
void remove_temporary(const PathChar* temporary);
