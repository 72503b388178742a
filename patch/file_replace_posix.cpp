// Linux's layer of write_file_content (file_replace_layer.h): the
// descriptor functions, lstat for the name's own kind, rename for the move.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "crt_owners.h"
#include "file_replace_layer.h"

int fd_open(const char* path, int flags, int mode) { return open(path, flags, mode); }
int fd_write(int fd, const void* from, unsigned count) { return static_cast<int>(write(fd, from, count)); }
int64_t fd_seek(int fd, int64_t offset, int origin) { return lseek(fd, offset, origin); }
bool fd_resize(int fd, int64_t size) { return ftruncate(fd, size) == 0; }
bool fd_flush(int fd) { return fsync(fd) == 0; }
const int kWriteOnly = O_WRONLY;
const int kNewWriteOnly = O_WRONLY | O_CREAT | O_EXCL;
const int kNewFileMode = 0666;

namespace {

size_t directory_length(const char* path)
{
    const char* separator = strrchr(path, '/');
    return separator == nullptr ? 0 : static_cast<size_t>(separator - path) + 1;
}

}  // namespace

bool prepare_target(const char* path, unique_path*, const char** target_path, size_t* directory, bool* device)
{
    *target_path = path;
    *directory = directory_length(path);
    *device = false;
    return true;
}

void classify(const char* path, size_t, Target* target)
{
    struct stat status;
    if (lstat(path, &status) != 0) {
        target->kind = errno == ENOENT ? ReplaceKind::missing : ReplaceKind::other;
    } else if (S_ISLNK(status.st_mode) || (S_ISREG(status.st_mode) && status.st_nlink > 1)) {
        target->kind = ReplaceKind::link;
    } else if (S_ISDIR(status.st_mode)) {
        target->kind = ReplaceKind::other;
    } else if (!S_ISREG(status.st_mode)) {
        target->kind = ReplaceKind::device;
    } else {
        target->kind = ReplaceKind::plain;
        target->status = status;
    }
}

// The target's mode and owner.
bool keep_identity(int fd, const char*, const Target& target)
{
    return fchmod(fd, target.status.st_mode & 07777) == 0 && fchown(fd, target.status.st_uid, target.status.st_gid) == 0;
}

// After the rename the directory is flushed, so that the new name is on
// the disk too.
bool move_over(const char* temporary, const char* path, const Target&)
{
    if (rename(temporary, path) != 0)
        return false;
    size_t directory = directory_length(path);
    unique_path folder;
    if (allocate_path(&folder, directory == 0 ? 1 : directory)) {
        if (directory == 0) {
            strcpy(folder.get(), ".");
        } else {
            memcpy(folder.get(), path, directory);
            folder.get()[directory] = '\0';
        }
        unique_fd handle;
        handle.reset(open(folder.get(), O_RDONLY | O_DIRECTORY));
        if (handle.get() != -1)
            fsync(handle.get());  // the content is in place already; this only hastens the name
    }
    return true;
}

void remove_temporary(const char* temporary)
{
    unlink(temporary);
}
