#include "binary_patch.h"

#include <bzlib.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include "crt_owners.h"

// The descriptor functions of the C runtime, under one set of names.
#ifdef _WIN32
#include <io.h>
#include <windows.h>
static int fd_open(const char* path, int flags, int mode = 0) { return _open(path, flags | _O_BINARY, mode); }
static int fd_read(int fd, void* into, unsigned count) { return _read(fd, into, count); }
static int fd_write(int fd, const void* from, unsigned count) { return _write(fd, from, count); }
static int64_t fd_seek(int fd, int64_t offset, int origin) { return _lseek(fd, static_cast<long>(offset), origin); }
static int file_remove(const char* path) { return _unlink(path); }
#define seek64 _fseeki64
#define FD_RDONLY _O_RDONLY
#define FD_NEW_WRONLY (_O_WRONLY | _O_CREAT | _O_EXCL)
#define FD_WRONLY_TRUNCATE (_O_WRONLY | _O_CREAT | _O_TRUNC)
#else
#include <unistd.h>
static int fd_open(const char* path, int flags, int mode = 0) { return open(path, flags, mode); }
static int fd_read(int fd, void* into, unsigned count) { return static_cast<int>(read(fd, into, count)); }
static int fd_write(int fd, const void* from, unsigned count) { return static_cast<int>(write(fd, from, count)); }
static int64_t fd_seek(int fd, int64_t offset, int origin) { return lseek(fd, offset, origin); }
static int file_remove(const char* path) { return unlink(path); }
#define seek64 fseeko
#define FD_RDONLY O_RDONLY
#define FD_NEW_WRONLY (O_WRONLY | O_CREAT | O_EXCL)
#define FD_WRONLY_TRUNCATE (O_WRONLY | O_CREAT | O_TRUNC)
#endif

namespace {

// The patch file:
//   offset  size                 content
//   0       8                    "BSDIFF40"
//   8       8                    control block length   (patch number)
//   16      8                    difference block length (patch number)
//   24      8                    new file size          (patch number)
//   32      control length       control block: bzip2 stream of triples
//                                (add length, insert length, old-position step)
//   ...     difference length    difference block: bzip2 stream of add bytes
//   ...     to the end           extra block: bzip2 stream of insert bytes
constexpr size_t kHeaderSize = 32;
const char kMagic[8] = {'B', 'S', 'D', 'I', 'F', 'F', '4', '0'};

// One block of the patch: its own handle of the file and a bzip2 reader on it.
struct BlockReader {
    unique_stream file;
    BZFILE* reader = nullptr;
    BlockReader() = default;
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;
    ~BlockReader() { close_reader(); }
    void close_reader()
    {
        if (reader != nullptr) {
            int status;
            BZ2_bzReadClose(&status, reader);
            reader = nullptr;
        }
    }

    // Opens the reader on the block at `offset`; false on failure.
    bool open(const char* path, int64_t offset)
    {
        file.stream = fopen(path, "rb");
        if (file.stream == nullptr || seek64(file.stream, offset, SEEK_SET) != 0)
            return false;
        int status = BZ_OK;
        reader = BZ2_bzReadOpen(&status, file.stream, 0, 0, nullptr, 0);
        return reader != nullptr && status == BZ_OK;
    }

    // Reads exactly `length` bytes; false when the block has fewer or is broken.
    bool read(unsigned char* into, int32_t length)
    {
        if (length == 0)
            return true;
        int status = BZ_OK;
        int got = BZ2_bzRead(&status, reader, into, length);
        return got == length && (status == BZ_OK || status == BZ_STREAM_END);
    }
};

// The whole old file into a buffer of its size + 1; false on any failure.
bool read_old_file(const char* path, unique_bytes* buffer, int32_t* size_out)
{
    unique_fd old;
    old.fd = fd_open(path, FD_RDONLY);
    if (old.fd == -1)
        return false;
    int64_t size = fd_seek(old.fd, 0, SEEK_END);
    if (size < 0 || size > INT32_MAX - 1)  // outside the applier's range
        return false;
    buffer->bytes = static_cast<unsigned char*>(malloc(static_cast<size_t>(size) + 1));
    if (buffer->bytes == nullptr || fd_seek(old.fd, 0, SEEK_SET) != 0)
        return false;
    for (int64_t done = 0; done < size;) {
        int got = fd_read(old.fd, buffer->bytes + done, static_cast<unsigned>(size - done));
        if (got <= 0)
            return false;
        done += got;
    }
    if (!old.close())
        return false;
    *size_out = static_cast<int32_t>(size);
    return true;
}

// Writes `size` bytes into the open descriptor; false when a write fails.
bool write_all(int fd, const unsigned char* bytes, int32_t size)
{
    for (int32_t done = 0; done < size;) {
        int put = fd_write(fd, bytes + done, static_cast<unsigned>(size - done));
        if (put <= 0)
            return false;
        done += put;
    }
    return true;
}

// Whether `path` names something other than a regular file or nothing: a
// device such as NUL, a pipe, a link. Such a target is written in place.
bool is_special_target(const char* path)
{
#ifdef _WIN32
    // No access asked for: looking never disturbs a device or a holder.
    HANDLE target = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (target == INVALID_HANDLE_VALUE)
        return false;
    DWORD type = GetFileType(target);
    CloseHandle(target);
    return type != FILE_TYPE_DISK;
#else
    struct stat status;
    return lstat(path, &status) == 0 && !S_ISREG(status.st_mode);
#endif
}

bool is_separator(char c)
{
#ifdef _WIN32
    return c == '\\' || c == '/' || c == ':';  // "C:name" lies in drive C's current directory
#else
    return c == '/';
#endif
}

enum class Replace { done, failed, impossible };

// The safe replace: the content goes into a new file of a short generated
// name in the target's directory, which is moved over the target once
// complete. `impossible` when no such file can be made or moved (the name
// would not fit, the target is held open); the temporary file is gone then.
Replace replace_by_move(const char* path, const unsigned char* bytes, int32_t size)
{
    size_t directory = 0;  // the length of the target's directory part
    for (size_t i = 0; path[i] != '\0'; ++i)
        if (is_separator(path[i]))
            directory = i + 1;
    static const char kPattern[] = "bsp%04x.tmp";
    const size_t name_length = 11;
#ifdef _WIN32
    // The ANSI file functions take paths of fewer than MAX_PATH characters.
    if (directory + name_length >= MAX_PATH)
        return Replace::impossible;
#endif
    unique_bytes temporary_name;
    temporary_name.bytes = static_cast<unsigned char*>(malloc(directory + name_length + 1));
    if (temporary_name.bytes == nullptr)
        return Replace::failed;
    char* temporary = reinterpret_cast<char*>(temporary_name.bytes);
    memcpy(temporary, path, directory);
    unique_fd out;
    unsigned seed = static_cast<unsigned>(time(nullptr)) ^ static_cast<unsigned>(reinterpret_cast<uintptr_t>(&out));
    for (unsigned attempt = 0; attempt < 100 && out.fd == -1; ++attempt) {
        snprintf(temporary + directory, name_length + 1, kPattern, (seed + attempt * 7919u) & 0xFFFFu);
        out.fd = fd_open(temporary, FD_NEW_WRONLY, 0666);
    }
    if (out.fd == -1)
        return Replace::impossible;
    bool written = write_all(out.fd, bytes, size);
    bool closed = out.close();
    if (!written || !closed) {
        file_remove(temporary);
        return Replace::failed;
    }
#ifdef _WIN32
    bool moved = MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING) != 0;
#else
    bool moved = rename(temporary, path) == 0;
#endif
    if (moved)
        return Replace::done;
    file_remove(temporary);
    return Replace::impossible;
}

// Writes `size` bytes as the file at `path`. Where it can, the content is
// moved into place complete, so a failure leaves `path` as it was; a device,
// or a target that cannot be replaced by a move, is written in place.
bool write_new_file(const char* path, const unsigned char* bytes, int32_t size)
{
    if (!is_special_target(path)) {
        Replace replaced = replace_by_move(path, bytes, size);
        if (replaced != Replace::impossible)
            return replaced == Replace::done;
    }
    unique_fd out;
    out.fd = fd_open(path, FD_WRONLY_TRUNCATE, 0666);
    if (out.fd == -1)
        return false;
    bool written = write_all(out.fd, bytes, size);
    return out.close() && written;
}

// The applier proper; everything it opens is released by its owners.
int apply(const char* old_path, const char* new_path, const char* patch_path)
{
    unsigned char header[kHeaderSize];
    int32_t control_length = 0, difference_length = 0, new_size = 0;
    {
        unique_stream patch;
        patch.stream = fopen(patch_path, "rb");
        if (patch.stream == nullptr || fread(header, 1, kHeaderSize, patch.stream) != kHeaderSize)
            return 1;
        if (memcmp(header, kMagic, sizeof kMagic) != 0)
            return 1;
        if (decode_patch_number(header + 8, &control_length) != 0 ||
            decode_patch_number(header + 16, &difference_length) != 0 ||
            decode_patch_number(header + 24, &new_size) != 0)
            return 1;
        if (control_length < 0 || difference_length < 0 || new_size < 0)
            return 1;
        if (!patch.close())
            return 1;
    }

    BlockReader control, difference, extra;
    int64_t difference_offset = kHeaderSize + static_cast<int64_t>(control_length);
    if (!control.open(patch_path, kHeaderSize) || !difference.open(patch_path, difference_offset) ||
        !extra.open(patch_path, difference_offset + difference_length))
        return 1;

    unique_bytes old_file, new_file;
    int32_t old_size = 0;
    if (!read_old_file(old_path, &old_file, &old_size))
        return 1;
    new_file.bytes = static_cast<unsigned char*>(malloc(static_cast<size_t>(new_size) + 1));
    if (new_file.bytes == nullptr)
        return 1;

    // Positions in 64 bits: lengths are below 2^31, so no sum of them
    // overflows; the old position moves by any number of steps and is
    // checked before each move.
    int64_t new_position = 0, old_position = 0;
    while (new_position < new_size) {
        int32_t triple[3];
        for (int32_t& number : triple) {
            unsigned char bytes[8];
            if (!control.read(bytes, 8) || decode_patch_number(bytes, &number) != 0)
                return 1;
        }
        int32_t add = triple[0], insert = triple[1], step = triple[2];

        if (add < 0 || new_position + add > new_size)
            return 1;
        unsigned char* target = new_file.bytes + new_position;
        if (!difference.read(target, add))
            return 1;
        // Only the part of the add run that lies inside the old file is summed.
        int64_t first = old_position < 0 ? -old_position : 0;
        int64_t last = old_size - old_position < add ? old_size - old_position : add;
        for (int64_t i = first; i < last; ++i)
            target[i] = static_cast<unsigned char>(target[i] + old_file.bytes[old_position + i]);
        new_position += add;
        old_position += add;

        if (insert < 0 || new_position + insert > new_size)
            return 1;
        if (!extra.read(new_file.bytes + new_position, insert))
            return 1;
        new_position += insert;
        if ((step > 0 && old_position > INT64_MAX - step) || (step < 0 && old_position < INT64_MIN - step))
            return 1;
        old_position += step;
    }

    control.close_reader();
    difference.close_reader();
    extra.close_reader();
    if (!control.file.close() || !difference.file.close() || !extra.file.close())
        return 1;
    return write_new_file(new_path, new_file.bytes, new_size) ? 0 : 1;
}

}  // namespace

int decode_patch_number(const unsigned char bytes[8], int32_t* value)
{
    // Bits 31-62 of the magnitude must be clear: larger numbers do not fit.
    if ((bytes[3] & 0x80) != 0 || bytes[4] != 0 || bytes[5] != 0 || bytes[6] != 0 || (bytes[7] & 0x7F) != 0)
        return 1;
    int32_t magnitude = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                             static_cast<uint32_t>(bytes[2]) << 16 |
                                             static_cast<uint32_t>(bytes[3]) << 24);
    *value = (bytes[7] & 0x80) != 0 ? -magnitude : magnitude;
    return 0;
}

int apply_binary_patch(int argc, char** argv)
{
    if (argc != 4 || argv == nullptr)
        return 1;
    return apply(argv[1], argv[2], argv[3]);
}
