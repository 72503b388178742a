#include "binary_patch.h"

#include <bzlib.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "crt_owners.h"
#include "file_replace.h"
#include "sha256.h"

// The descriptor functions of the C runtime, under one set of names.
#ifdef _WIN32
#include <io.h>
static int fd_open(const char* path, int flags, int mode = 0) { return _open(path, flags | _O_BINARY, mode); }
static int fd_read(int fd, void* into, unsigned count) { return _read(fd, into, count); }
static int64_t fd_seek(int fd, int64_t offset, int origin) { return _lseeki64(fd, offset, origin); }
#define seek64 _fseeki64
#define FD_RDONLY _O_RDONLY
#else
#include <unistd.h>
static int fd_open(const char* path, int flags, int mode = 0) { return open(path, flags, mode); }
static int fd_read(int fd, void* into, unsigned count) { return static_cast<int>(read(fd, into, count)); }
static int64_t fd_seek(int fd, int64_t offset, int origin) { return lseek(fd, offset, origin); }
#define seek64 fseeko
#define FD_RDONLY O_RDONLY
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

// A triple that adds and inserts nothing only moves the old position, and
// a run of them does what one does, so a sound patch needs few. Such idle
// triples are legal, but a control block of 55 KB unpacks to billions of
// them, each worth three reads of the control stream and nothing written.
// So each idle triple spends one of this allowance, and each triple that
// writes earns one back: the triples read stay fewer than twice the new
// file's size plus this, and a patch that spends it all is damaged.
constexpr int64_t kIdleTriples = 64;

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

    // Opens the reader on the block at `offset`; PatchStep::none, or the
    // step that failed.
    PatchStep open(const char* path, int64_t offset)
    {
        file.reset(fopen(path, "rb"));
        if (file.get() == nullptr || seek64(file.get(), offset, SEEK_SET) != 0)
            return PatchStep::read_patch;
        int status = BZ_OK;
        reader = BZ2_bzReadOpen(&status, file.get(), 0, 0, nullptr, 0);
        if (reader != nullptr && status == BZ_OK)
            return PatchStep::none;
        return status == BZ_MEM_ERROR ? PatchStep::memory : PatchStep::read_patch;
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

// The whole old file into a buffer of its size + 1; PatchStep::none, or
// the step that failed.
PatchStep read_old_file(const char* path, unique_bytes* buffer, int32_t* size_out)
{
    unique_fd old;
    old.reset(fd_open(path, FD_RDONLY));
    if (old.get() == -1)
        return PatchStep::read_old;
    int64_t size = fd_seek(old.get(), 0, SEEK_END);
    if (size < 0)
        return PatchStep::read_old;
    if (size > INT32_MAX - 1)  // outside the applier's range
        return PatchStep::old_too_large;
    // One byte more than the file holds: an empty file still gets a block
    // (malloc(0) may give null, which would read as a failed allocation).
    buffer->reset(static_cast<unsigned char*>(malloc(static_cast<size_t>(size) + 1)));
    if (buffer->get() == nullptr)
        return PatchStep::memory;
    if (fd_seek(old.get(), 0, SEEK_SET) != 0)
        return PatchStep::read_old;
    for (int64_t done = 0; done < size;) {
        int got = fd_read(old.get(), buffer->get() + done, static_cast<unsigned>(size - done));
        if (got <= 0)
            return PatchStep::read_old;
        done += got;
    }
    if (!old.close())
        return PatchStep::read_old;
    *size_out = static_cast<int32_t>(size);
    return PatchStep::none;
}

bool has_digest(const unsigned char* bytes, int32_t size, const unsigned char expected[kSha256Size])
{
    unsigned char digest[kSha256Size];
    sha256_of(bytes, static_cast<size_t>(size), digest);
    return memcmp(digest, expected, kSha256Size) == 0;
}

// The applier proper: PatchStep::none, or the step that failed;
// everything it opens is released by its owners.
PatchStep apply(const PatchRequest& request)
{
    const char* patch_path = request.patch_path;
    unsigned char header[kHeaderSize];
    int32_t control_length = 0, difference_length = 0, new_size = 0;
    {
        unique_stream patch;
        patch.reset(fopen(patch_path, "rb"));
        if (patch.get() == nullptr)
            return PatchStep::read_patch;
        size_t got = fread(header, 1, kHeaderSize, patch.get());
        if (got < kHeaderSize && ferror(patch.get()))
            return PatchStep::read_patch;
        if (got < sizeof kMagic || memcmp(header, kMagic, sizeof kMagic) != 0)
            return PatchStep::not_bsdiff40;
        if (got < kHeaderSize)
            return PatchStep::header;
        if (decode_patch_number(header + 8, &control_length) != 0 ||
            decode_patch_number(header + 16, &difference_length) != 0 ||
            decode_patch_number(header + 24, &new_size) != 0)
            return PatchStep::header;
        if (control_length < 0 || difference_length < 0 || new_size < 0)
            return PatchStep::header;
        if (!patch.close())
            return PatchStep::read_patch;
    }

    BlockReader control, difference, extra;
    int64_t difference_offset = kHeaderSize + static_cast<int64_t>(control_length);
    PatchStep opened = control.open(patch_path, kHeaderSize);
    if (opened == PatchStep::none)
        opened = difference.open(patch_path, difference_offset);
    if (opened == PatchStep::none)
        opened = extra.open(patch_path, difference_offset + difference_length);
    if (opened != PatchStep::none)
        return opened;

    unique_bytes old_file, new_file;
    int32_t old_size = 0;
    PatchStep read = read_old_file(request.old_path, &old_file, &old_size);
    if (read != PatchStep::none)
        return read;
    if (request.old_sha256 != nullptr && !has_digest(old_file.get(), old_size, request.old_sha256))
        return PatchStep::old_digest;
    // One byte more, as for the old file: a new file of size 0 is legal.
    new_file.reset(static_cast<unsigned char*>(malloc(static_cast<size_t>(new_size) + 1)));
    if (new_file.get() == nullptr)
        return PatchStep::memory;

    // Positions in 64 bits: lengths are below 2^31, so no sum of them
    // overflows; the old position moves by any number of steps and is
    // checked before each move.
    int64_t new_position = 0, old_position = 0, idle_allowance = kIdleTriples;
    while (new_position < new_size) {
        int32_t triple[3];
        for (int32_t& number : triple) {
            unsigned char bytes[8];
            if (!control.read(bytes, 8) || decode_patch_number(bytes, &number) != 0)
                return PatchStep::control_block;
        }
        int32_t add = triple[0], insert = triple[1], step = triple[2];
        if (add != 0 || insert != 0)
            ++idle_allowance;
        else if (idle_allowance-- == 0)
            return PatchStep::stalled;

        if (add < 0 || new_position + add > new_size)
            return PatchStep::does_not_fit;
        unsigned char* target = new_file.get() + new_position;
        if (!difference.read(target, add))
            return PatchStep::difference_block;
        // Only the part of the add run that lies inside the old file is summed.
        int64_t first = old_position < 0 ? -old_position : 0;
        int64_t last = old_size - old_position < add ? old_size - old_position : add;
        for (int64_t i = first; i < last; ++i)
            target[i] = static_cast<unsigned char>(target[i] + old_file.get()[old_position + i]);
        new_position += add;
        old_position += add;

        if (insert < 0 || new_position + insert > new_size)
            return PatchStep::does_not_fit;
        if (!extra.read(new_file.get() + new_position, insert))
            return PatchStep::extra_block;
        new_position += insert;
        if ((step > 0 && old_position > INT64_MAX - step) || (step < 0 && old_position < INT64_MIN - step))
            return PatchStep::does_not_fit;
        old_position += step;
    }

    control.close_reader();
    difference.close_reader();
    extra.close_reader();
    if (!control.file.close() || !difference.file.close() || !extra.file.close())
        return PatchStep::read_patch;
    // Checked before anything is written: a wrong result never reaches the
    // new path.
    if (request.new_sha256 != nullptr && !has_digest(new_file.get(), new_size, request.new_sha256))
        return PatchStep::new_digest;
    return write_file_content(request.new_path, new_file.get(), new_size) ? PatchStep::none : PatchStep::write_new;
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

int apply_binary_patch(const PatchRequest& request, PatchStep* failed_step)
{
    bool complete = request.old_path != nullptr && request.new_path != nullptr && request.patch_path != nullptr;
    *failed_step = complete ? apply(request) : PatchStep::arguments;
    return *failed_step == PatchStep::none ? 0 : 1;
}
