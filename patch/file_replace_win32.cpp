// Windows' layer of write_file_content (file_replace_layer.h): the C
// runtime's wide descriptor functions, with the Win32 file functions for
// what the runtime cannot do here (the name's own kind, the object name,
// the security descriptor, a move with write-through).
#include <fcntl.h>
#include <io.h>
#include <string.h>
#include <sys/stat.h>
#include <windows.h>

#include <winternl.h>

#include "file_replace_layer.h"
#include "owners.h"
#include "path_join.h"
#include "string_convert.h"

int fd_open(const wchar_t* path, int flags, int mode) { return _wopen(path, flags | _O_BINARY, mode); }
int fd_write(int fd, const void* from, unsigned count) { return _write(fd, from, count); }
int64_t fd_seek(int fd, int64_t offset, int origin) { return _lseeki64(fd, offset, origin); }
bool fd_resize(int fd, int64_t size) { return _chsize(fd, static_cast<long>(size)) == 0; }
bool fd_flush(int fd) { return _commit(fd) == 0; }
const int kWriteOnly = _O_WRONLY;
const int kNewWriteOnly = _O_WRONLY | _O_CREAT | _O_EXCL;
const int kNewFileMode = _S_IREAD | _S_IWRITE;

namespace {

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
    if (!allocate_path(&plain, kLongestPath))
        return false;
    wchar_t* file_part = nullptr;
    DWORD length = GetFullPathNameW(path, kLongestPath, plain.get(), &file_part);
    if (length == 0 || length >= kLongestPath || file_part == nullptr)
        return false;
    const wchar_t* prefix = L"\\\\?\\";
    size_t skipped = 0;
    if (wcsncmp(plain.get(), L"\\\\?\\", 4) == 0 || wcsncmp(plain.get(), L"\\\\.\\", 4) == 0) {
        prefix = L"";
    } else if (wcsncmp(plain.get(), L"\\\\", 2) == 0) {
        prefix = L"\\\\?\\UNC\\";
        skipped = 2;
    }
    size_t prefix_length = wcslen(prefix);
    if (!allocate_path(full, prefix_length + length - skipped))
        return false;
    memcpy(full->get(), prefix, prefix_length * sizeof(wchar_t));
    memcpy(full->get() + prefix_length, plain.get() + skipped, (length - skipped + 1) * sizeof(wchar_t));
    *directory = prefix_length + static_cast<size_t>(file_part - plain.get()) - skipped;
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
    if (!file)
        return false;
    into->reset(static_cast<unsigned char*>(malloc(size)));
    if (!*into)
        return false;
    ULONG returned = 0;
    if (!NT_SUCCESS(NtQueryObject(file.get(), ObjectNameInformation, into->get(), size, &returned)))
        return false;
    const UNICODE_STRING& text = reinterpret_cast<OBJECT_NAME_INFORMATION*>(into->get())->Name;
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
    if (!allocate_path(&folder, directory))
        return true;
    memcpy(folder.get(), path, directory * sizeof(wchar_t));
    folder.get()[directory] = L'\0';
    unique_bytes file_block, folder_block;
    const wchar_t *file_name = nullptr, *folder_name = nullptr;
    size_t file_length = 0, folder_length = 0;
    if (!object_name(path, &file_block, &file_name, &file_length) ||
        !object_name(folder.get(), &folder_block, &folder_name, &folder_length))
        return true;
    // Expected: the folder's name joined with the name as given, but for
    // the case of letters.
    const wchar_t* name = path + directory;
    size_t name_length = wcslen(name), expected_length = 0;
    size_t longest = folder_length + 1 + name_length;  // characters, without the NUL
    unique_path expected;
    if (!allocate_path(&expected, longest) ||
        !join_path(expected.get(), longest + 1, folder_name, folder_length, name, name_length, &expected_length))
        return true;
    return file_length != expected_length ||
           CompareStringOrdinal(file_name, static_cast<int>(file_length), expected.get(),
                                static_cast<int>(expected_length), TRUE) != CSTR_EQUAL;
}

}  // namespace

bool prepare_target(const char* path, unique_path* storage, const wchar_t** target_path, size_t* directory,
                    bool* device)
{
    unique_path given;
    given.reset(ansi_to_wide(path));
    if (given.get() == nullptr)
        return false;
    *device = is_device(given.get());
    if (*device) {
        storage->reset(given.release());
        *target_path = storage->get();
        *directory = 0;
        return true;
    }
    if (!full_path(given.get(), storage, directory))
        return false;
    *target_path = storage->get();
    return true;
}

void classify(const wchar_t* path, size_t directory, Target* target)
{
    // The name itself, not what a reparse point leads to; no data access,
    // so a holder's sharing does not refuse it.
    unique_hfile file(CreateFileW(path, FILE_READ_ATTRIBUTES | READ_CONTROL,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
        target->kind = GetLastError() == ERROR_FILE_NOT_FOUND ? ReplaceKind::missing : ReplaceKind::other;
        return;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        target->kind = ReplaceKind::device;
        return;
    }
    if (!GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        target->kind = ReplaceKind::other;
        return;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || info.nNumberOfLinks > 1 ||
        resolves_elsewhere(path, directory)) {
        target->kind = ReplaceKind::link;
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
    if (needed != 0)
        target->security.reset(static_cast<unsigned char*>(malloc(needed)));
    if (needed == 0 || !target->security || !GetFileSecurityW(path, what, target->security.get(), needed, &needed)) {
        target->kind = ReplaceKind::other;
        return;
    }
    target->kind = ReplaceKind::plain;
}

// The creation time, security descriptor and attributes of the target.
bool keep_identity(int fd, const wchar_t* temporary, const Target& target)
{
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (!SetFileTime(handle, &target.created, nullptr, nullptr))
        return false;
    PSECURITY_DESCRIPTOR security = target.security.get();
    // Another owner needs a privilege the process may not hold; the access
    // rules are kept then, with the process's user as the owner.
    if (!SetFileSecurityW(temporary, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                          security) &&
        !SetFileSecurityW(temporary, DACL_SECURITY_INFORMATION, security))
        return false;
    return SetFileAttributesW(temporary, settable_attributes(target.attributes)) != 0;
}

// The system refuses to replace a read-only file: its attribute is lifted
// for the move (the new file carries it again) and put back when the move
// fails.
bool move_over(const wchar_t* temporary, const wchar_t* path, const Target& target)
{
    bool read_only = target.kind == ReplaceKind::plain && (target.attributes & FILE_ATTRIBUTE_READONLY) != 0;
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
