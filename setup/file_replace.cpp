#include "file_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include "crt_owners.h"

// The descriptor functions of the C runtime, under one set of names, on
// paths of the platform's own characters (UTF-16 on Windows, where the
// "\\?\" form needs the wide functions).
#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <winternl.h>

#include "owners.h"
#include "string_convert.h"
using PathChar = wchar_t;
static int fd_open(const wchar_t* path, int flags, int mode = 0) { return _wopen(path, flags | _O_BINARY, mode); }
static int fd_write(int fd, const void* from, unsigned count) { return _write(fd, from, count); }
static int64_t fd_seek(int fd, int64_t offset, int origin) { return _lseeki64(fd, offset, origin); }
static bool fd_resize(int fd, int64_t size) { return _chsize(fd, static_cast<long>(size)) == 0; }
static bool fd_flush(int fd) { return _commit(fd) == 0; }
#define FD_WRONLY _O_WRONLY
#define FD_NEW_WRONLY (_O_WRONLY | _O_CREAT | _O_EXCL)
static const int kNewFileMode = _S_IREAD | _S_IWRITE;
#else
#include <unistd.h>
using PathChar = char;
static int fd_open(const char* path, int flags, int mode = 0) { return open(path, flags, mode); }
static int fd_write(int fd, const void* from, unsigned count) { return static_cast<int>(write(fd, from, count)); }
static int64_t fd_seek(int fd, int64_t offset, int origin) { return lseek(fd, offset, origin); }
static bool fd_resize(int fd, int64_t size) { return ftruncate(fd, size) == 0; }
static bool fd_flush(int fd) { return fsync(fd) == 0; }
#define FD_WRONLY O_WRONLY
#define FD_NEW_WRONLY (O_WRONLY | O_CREAT | O_EXCL)
static const int kNewFileMode = 0666;
#endif

namespace {

struct unique_path {  // a NUL-terminated path in a block of malloc
    PathChar* chars = nullptr;
    unique_path() = default;
    unique_path(const unique_path&) = delete;
    unique_path& operator=(const unique_path&) = delete;
    ~unique_path() { free(chars); }
    bool allocate(size_t length)
    {
        chars = static_cast<PathChar*>(malloc((length + 1) * sizeof(PathChar)));
        return chars != nullptr;
    }
};

enum class Kind { missing, plain, link, device, other };

// What a target path names, and what a move must carry over from it.
struct Target {
    Kind kind = Kind::other;
#ifdef _WIN32
    DWORD attributes = 0;
    FILETIME created = {};
    unique_bytes security;  // owner, group and access rules
#else
    struct stat status = {};
#endif
};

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
    out.fd = fd_open(path, FD_WRONLY);
    if (out.fd == -1)
        return false;
    if (device) {
        bool written = write_all(out.fd, bytes, size);
        return out.close() && written;
    }
    int64_t old_size = fd_seek(out.fd, 0, SEEK_END);
    if (old_size < 0)
        return false;
    if (size > old_size && !write_all(out.fd, bytes + old_size, size - old_size)) {
        fd_resize(out.fd, old_size);
        return false;
    }
    // From here on the old content is overwritten: bytes the file already
    // holds, for which the disk has room.
    int64_t overlap = size < old_size ? size : old_size;
    if (fd_seek(out.fd, 0, SEEK_SET) != 0 || !write_all(out.fd, bytes, overlap))
        return false;
    if (size < old_size && !fd_resize(out.fd, size))
        return false;
    bool flushed = fd_flush(out.fd);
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

#ifdef _WIN32

const DWORD kLongestPath = 32768;  // in UTF-16 units, with the NUL

DWORD settable_attributes(DWORD attributes)
{
    attributes &= FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Whether `path` names a device (NUL, CON): looking asks for no access, so
// it never disturbs a device or a holder.
bool is_device(const wchar_t* path)
{
    unique_hfile file(CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    return file && GetFileType(file.get()) != FILE_TYPE_DISK;
}

// The full path of `path` in the form the wide functions take at any
// length: "\\?\" before a drive path, "\\?\UNC\" for a share. `*directory`
// receives the length of its directory part, the separator included.
// False when it names no file (it ends in a separator) or is too long.
bool full_path(const wchar_t* path, unique_path* full, size_t* directory)
{
    unique_path plain;
    if (!plain.allocate(kLongestPath))
        return false;
    wchar_t* file_part = nullptr;
    DWORD length = GetFullPathNameW(path, kLongestPath, plain.chars, &file_part);
    if (length == 0 || length >= kLongestPath || file_part == nullptr)
        return false;
    const wchar_t* prefix = L"\\\\?\\";
    size_t skipped = 0;
    if (wcsncmp(plain.chars, L"\\\\?\\", 4) == 0 || wcsncmp(plain.chars, L"\\\\.\\", 4) == 0) {
        prefix = L"";
    } else if (wcsncmp(plain.chars, L"\\\\", 2) == 0) {
        prefix = L"\\\\?\\UNC\\";
        skipped = 2;
    }
    size_t prefix_length = wcslen(prefix);
    if (!full->allocate(prefix_length + length - skipped))
        return false;
    memcpy(full->chars, prefix, prefix_length * sizeof(wchar_t));
    memcpy(full->chars + prefix_length, plain.chars + skipped, (length - skipped + 1) * sizeof(wchar_t));
    *directory = prefix_length + static_cast<size_t>(file_part - plain.chars) - skipped;
    return true;
}

// The system's own name of the file or folder `path` leads to, into `into`
// (`*length` characters, no NUL); false on failure. The object name, not
// GetFinalPathNameByHandleW: Wine's gives nothing beyond 260 characters.
bool object_name(const wchar_t* path, unique_bytes* into, const wchar_t** name, size_t* length)
{
    unique_hfile file(CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const ULONG size = sizeof(OBJECT_NAME_INFORMATION) + kLongestPath * sizeof(wchar_t);
    if (!file || (into->bytes = static_cast<unsigned char*>(malloc(size))) == nullptr)
        return false;
    ULONG returned = 0;
    if (!NT_SUCCESS(NtQueryObject(file.get(), ObjectNameInformation, into->bytes, size, &returned)))
        return false;
    const UNICODE_STRING& text = reinterpret_cast<OBJECT_NAME_INFORMATION*>(into->bytes)->Name;
    *name = text.Buffer;
    *length = text.Length / sizeof(wchar_t);
    return *name != nullptr && *length != 0;
}

// Whether the name `path` (directory part `directory` long) leads to a file
// of another name or folder: a symbolic link the system follows without
// showing a reparse point, as Wine shows the links of the Linux side.
// Unknown (a name that cannot be read) counts as elsewhere: in place is
// right for every file, the move only for one that has no other name.
bool resolves_elsewhere(const wchar_t* path, size_t directory)
{
    unique_path folder;
    if (!folder.allocate(directory))
        return true;
    memcpy(folder.chars, path, directory * sizeof(wchar_t));
    folder.chars[directory] = L'\0';
    unique_bytes file_block, folder_block;
    const wchar_t *file_name = nullptr, *folder_name = nullptr;
    size_t file_length = 0, folder_length = 0;
    if (!object_name(path, &file_block, &file_name, &file_length) ||
        !object_name(folder.chars, &folder_block, &folder_name, &folder_length))
        return true;
    // Expected: the folder's name, a separator, the name as given.
    const wchar_t* name = path + directory;
    size_t name_length = wcslen(name);
    bool ends_in_separator = folder_name[folder_length - 1] == L'\\';
    size_t expected = folder_length + (ends_in_separator ? 0 : 1) + name_length;
    if (file_length != expected ||
        CompareStringOrdinal(file_name, static_cast<int>(folder_length), folder_name, static_cast<int>(folder_length),
                             TRUE) != CSTR_EQUAL)
        return true;
    if (!ends_in_separator && file_name[folder_length] != L'\\')
        return true;
    return CompareStringOrdinal(file_name + expected - name_length, static_cast<int>(name_length), name,
                                static_cast<int>(name_length), TRUE) != CSTR_EQUAL;
}

void classify(const wchar_t* path, size_t directory, Target* target)
{
    // The name itself, not what a reparse point leads to; no data access,
    // so a holder's sharing does not refuse it.
    unique_hfile file(CreateFileW(path, FILE_READ_ATTRIBUTES | READ_CONTROL,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
        target->kind = GetLastError() == ERROR_FILE_NOT_FOUND ? Kind::missing : Kind::other;
        return;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        target->kind = Kind::device;
        return;
    }
    if (!GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        target->kind = Kind::other;
        return;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || info.nNumberOfLinks > 1 ||
        resolves_elsewhere(path, directory)) {
        target->kind = Kind::link;
        return;
    }
    target->attributes = info.dwFileAttributes;
    target->created = info.ftCreationTime;
    // A descriptor that cannot be read cannot be carried over: such a file
    // is written in place, which keeps it.
    const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                      DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    GetFileSecurityW(path, what, nullptr, 0, &needed);
    if (needed == 0 || (target->security.bytes = static_cast<unsigned char*>(malloc(needed))) == nullptr ||
        !GetFileSecurityW(path, what, target->security.bytes, needed, &needed)) {
        target->kind = Kind::other;
        return;
    }
    target->kind = Kind::plain;
}

// Gives the open temporary file the target's creation time, security
// descriptor and attributes, before its flush.
bool keep_identity(int fd, const wchar_t* temporary, const Target& target)
{
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (!SetFileTime(handle, &target.created, nullptr, nullptr))
        return false;
    PSECURITY_DESCRIPTOR security = target.security.bytes;
    // Another owner needs a privilege the process may not hold; the access
    // rules are kept then, with the process's user as the owner.
    if (!SetFileSecurityW(temporary, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                          security) &&
        !SetFileSecurityW(temporary, DACL_SECURITY_INFORMATION, security))
        return false;
    return SetFileAttributesW(temporary, settable_attributes(target.attributes)) != 0;
}

// Moves the complete temporary file over `path`; the move itself is on the
// disk when it returns. The system refuses to replace a read-only file:
// its attribute is lifted for the move (the new file carries it again)
// and put back when the move fails.
bool move_over(const wchar_t* temporary, const wchar_t* path, const Target& target)
{
    bool read_only = target.kind == Kind::plain && (target.attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (read_only && !SetFileAttributesW(path, settable_attributes(target.attributes & ~FILE_ATTRIBUTE_READONLY)))
        return false;
    if (MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (read_only)
        SetFileAttributesW(path, settable_attributes(target.attributes));
    return false;
}

void remove_temporary(const wchar_t* temporary)
{
    SetFileAttributesW(temporary, FILE_ATTRIBUTE_NORMAL);  // it may carry the target's read-only attribute
    DeleteFileW(temporary);
}

#else

size_t directory_length(const char* path)
{
    const char* separator = strrchr(path, '/');
    return separator == nullptr ? 0 : static_cast<size_t>(separator - path) + 1;
}

void classify(const char* path, size_t, Target* target)
{
    struct stat status;
    if (lstat(path, &status) != 0) {
        target->kind = errno == ENOENT ? Kind::missing : Kind::other;
    } else if (S_ISLNK(status.st_mode) || (S_ISREG(status.st_mode) && status.st_nlink > 1)) {
        target->kind = Kind::link;
    } else if (S_ISDIR(status.st_mode)) {
        target->kind = Kind::other;
    } else if (!S_ISREG(status.st_mode)) {
        target->kind = Kind::device;
    } else {
        target->kind = Kind::plain;
        target->status = status;
    }
}

// Gives the open temporary file the target's mode and owner.
bool keep_identity(int fd, const char*, const Target& target)
{
    return fchmod(fd, target.status.st_mode & 07777) == 0 && fchown(fd, target.status.st_uid, target.status.st_gid) == 0;
}

// Moves the complete temporary file over `path`, then flushes the
// directory so that the new name is on the disk too.
bool move_over(const char* temporary, const char* path, const Target&)
{
    if (rename(temporary, path) != 0)
        return false;
    size_t directory = directory_length(path);
    unique_path folder;
    if (folder.allocate(directory == 0 ? 1 : directory)) {
        if (directory == 0) {
            strcpy(folder.chars, ".");
        } else {
            memcpy(folder.chars, path, directory);
            folder.chars[directory] = '\0';
        }
        unique_fd handle;
        handle.fd = open(folder.chars, O_RDONLY | O_DIRECTORY);
        if (handle.fd != -1)
            fsync(handle.fd);  // the content is in place already; this only hastens the name
    }
    return true;
}

void remove_temporary(const char* temporary)
{
    unlink(temporary);
}

#endif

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
    if (!temporary.allocate(directory + kTemporaryNameLength))
        return Replace::failed;
    memcpy(temporary.chars, path, directory * sizeof(PathChar));
    unique_fd out;
    unsigned seed = static_cast<unsigned>(time(nullptr)) ^ static_cast<unsigned>(reinterpret_cast<uintptr_t>(&out));
    for (unsigned attempt = 0; attempt < 100 && out.fd == -1; ++attempt) {
        temporary_name(temporary.chars + directory, (seed + attempt * 7919u) & 0xFFFFu);
        out.fd = fd_open(temporary.chars, FD_NEW_WRONLY, kNewFileMode);
        if (out.fd == -1 && errno != EEXIST)
            break;
    }
    if (out.fd == -1)
        return Replace::impossible;
    if (!write_all(out.fd, bytes, size)) {
        out.close();
        remove_temporary(temporary.chars);
        return Replace::failed;
    }
    if (target.kind == Kind::plain && !keep_identity(out.fd, temporary.chars, target)) {
        out.close();
        remove_temporary(temporary.chars);
        return Replace::impossible;
    }
    // On the disk before the move makes it the target: otherwise a power
    // cut could keep the move and lose the content.
    bool flushed = fd_flush(out.fd);
    bool closed = out.close();
    if (!flushed || !closed) {
        remove_temporary(temporary.chars);
        return Replace::failed;
    }
    if (!move_over(temporary.chars, path, target)) {
        remove_temporary(temporary.chars);
        return Replace::impossible;
    }
    return Replace::done;
}

}  // namespace

bool write_file_content(const char* path, const unsigned char* bytes, int32_t size)
{
#ifdef _WIN32
    unique_path given;
    given.chars = ansi_to_wide(path);
    if (given.chars == nullptr)
        return false;
    if (is_device(given.chars))
        return write_in_place(given.chars, bytes, size, true);
    unique_path full;
    size_t directory = 0;
    if (!full_path(given.chars, &full, &directory))
        return false;
    const PathChar* target_path = full.chars;
#else
    const PathChar* target_path = path;
    size_t directory = directory_length(path);
#endif
    Target target;
    classify(target_path, directory, &target);
    switch (target.kind) {
    case Kind::device:
        return write_in_place(target_path, bytes, size, true);
    case Kind::link:
    case Kind::other:
        return write_in_place(target_path, bytes, size, false);
    case Kind::missing:
    case Kind::plain:
        break;
    }
    Replace replaced = replace_by_move(target_path, directory, target, bytes, size);
    if (replaced != Replace::impossible)
        return replaced == Replace::done;
    return write_in_place(target_path, bytes, size, false);
}
