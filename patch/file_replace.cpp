// The portable steps of write_file_content: the in-place write and the
// replace by a move, on the system layer of file_replace_layer.h.
#include "file_replace.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "crt_owners.h"
#include "file_replace_layer.h"

namespace {

// Writes `size` bytes into the open descriptor; false when a write fails.
bool write_all(int fd, const unsigned char* bytes, int64_t size)
{
    for (int64_t done = 0; done < size;) {
        int put = fd_write(fd, bytes + done, static_cast<unsigned>(size - done));
        if (put <= 0)
            return false;
        done += put;
    }
    return true;
}

// The in-place write of the header's contract. A device takes the bytes
// as they come; a file gets its new tail first, so that a failure there
// (a full disk) is cut back to the old content.
bool write_in_place(const PathChar* path, const unsigned char* bytes, int32_t size, bool device)
{
    unique_fd out;
    out.reset(fd_open(path, kWriteOnly));
    if (out.get() == -1)
        return false;
    if (device) {
        bool written = write_all(out.get(), bytes, size);
        return out.close() && written;
    }
    int64_t old_size = fd_seek(out.get(), 0, SEEK_END);
    if (old_size < 0)
        return false;
    if (size > old_size && !write_all(out.get(), bytes + old_size, size - old_size)) {
        fd_resize(out.get(), old_size);
        return false;
    }
    // From here on the old content is overwritten: bytes the file already
    // holds, for which the disk has room.
    int64_t overlap = size < old_size ? size : old_size;
    if (fd_seek(out.get(), 0, SEEK_SET) != 0 || !write_all(out.get(), bytes, overlap))
        return false;
    if (size < old_size && !fd_resize(out.get(), size))
        return false;
    bool flushed = fd_flush(out.get());
    return out.close() && flushed;
}

// Writes the name "bspXXXX.tmp" (the four hex digits of `number`) and a NUL.
void temporary_name(PathChar* into, unsigned number)
{
    static const char kDigits[] = "0123456789abcdef";
    static const char kForm[] = "bsp....tmp";
    for (size_t i = 0; i < 3; ++i)
        into[i] = static_cast<PathChar>(kForm[i]);
    for (size_t i = 0; i < 4; ++i)
        into[3 + i] = static_cast<PathChar>(kDigits[(number >> (12 - 4 * i)) & 15]);
    into[7] = '.';
    for (size_t i = 0; i < 3; ++i)
        into[8 + i] = static_cast<PathChar>(kForm[7 + i]);
    into[11] = 0;
}
const size_t kTemporaryNameLength = 11;

enum class Replace { done, failed, impossible };

// The replace by a move of the header's contract. `impossible` when no
// temporary file can be made beside the target, the target's identity
// cannot be given to it, or the move is refused (the target is held
// open); `failed` when writing the content failed. Either way the
// temporary file is gone and the target is as it was.
Replace replace_by_move(const PathChar* path, size_t directory, const Target& target, const unsigned char* bytes,
                        int32_t size)
{
    unique_path temporary;
    if (!allocate_path(&temporary, directory + kTemporaryNameLength))
        return Replace::failed;
    memcpy(temporary.get(), path, directory * sizeof(PathChar));
    unique_fd out;
    unsigned seed = static_cast<unsigned>(time(nullptr)) ^ static_cast<unsigned>(reinterpret_cast<uintptr_t>(&out));
    for (unsigned attempt = 0; attempt < 100 && out.get() == -1; ++attempt) {
        temporary_name(temporary.get() + directory, (seed + attempt * 7919u) & 0xFFFFu);
        out.reset(fd_open(temporary.get(), kNewWriteOnly, kNewFileMode));
        if (out.get() == -1 && errno != EEXIST)
            break;
    }
    if (out.get() == -1)
        return Replace::impossible;
    if (!write_all(out.get(), bytes, size)) {
        out.close();
        remove_temporary(temporary.get());
        return Replace::failed;
    }
    if (target.kind == ReplaceKind::plain && !keep_identity(out.get(), temporary.get(), target)) {
        out.close();
        remove_temporary(temporary.get());
        return Replace::impossible;
    }
    // On the disk before the move makes it the target: otherwise a power
    // cut could keep the move and lose the content.
    bool flushed = fd_flush(out.get());
    bool closed = out.close();
    if (!flushed || !closed) {
        remove_temporary(temporary.get());
        return Replace::failed;
    }
    if (!move_over(temporary.get(), path, target)) {
        remove_temporary(temporary.get());
        return Replace::impossible;
    }
    return Replace::done;
}

}  // namespace

bool write_file_content(const char* path, const unsigned char* bytes, int32_t size)
{
    unique_path storage;
    const PathChar* target_path = nullptr;
    size_t directory = 0;
    bool device = false;
    if (!prepare_target(path, &storage, &target_path, &directory, &device))
        return false;
    if (device)
        return write_in_place(target_path, bytes, size, true);
    Target target;
    classify(target_path, directory, &target);
    switch (target.kind) {
    case ReplaceKind::device:
        return write_in_place(target_path, bytes, size, true);
    case ReplaceKind::link:
    case ReplaceKind::other:
        return write_in_place(target_path, bytes, size, false);
    case ReplaceKind::missing:
    case ReplaceKind::plain:
        break;
    }
    Replace replaced = replace_by_move(target_path, directory, target, bytes, size);
    if (replaced != Replace::impossible)
        return replaced == Replace::done;
    return write_in_place(target_path, bytes, size, false);
}
