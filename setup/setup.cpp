// setup.exe, the installer bootstrapper: entry, run modes, parent process,
// payload extraction and installer hand-off. Every failure is recorded
// here, at the call site that detects it, so the error report names this
// file and the line of that call. The file-local helpers come first, then
// the steps of setup.h in the order the entry takes them, then the entry.
#include "setup.h"

#include <objbase.h>
#include <shellapi.h>

#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

#include <lzma.h>

#include "argument_text.h"
#include "error_codes.h"
#include "error_report.h"
#include "exact_ansi.h"
#include "last_error.h"
#include "library_function.h"
#include "message_text.h"
#include "owners.h"
#include "path_join.h"
#include "processes.h"
#include "program_name.h"
#include "progress_window.h"
#include "resource.h"
#include "string_convert.h"
#include "trace_log.h"
#include "transform_paths.h"

// Records `code` with this source file and line, and gives it back.
#define RECORD(code) record_failure((code), __FILE_NAME__, __LINE__, kHintNone)
// The same, with the next step the error report offers for the cause.
#define RECORD_HINT(code, hint) record_failure((code), __FILE_NAME__, __LINE__, (hint))

namespace {

DWORD record_failure(DWORD code, const char* file, int line, ReportHint hint)
{
    last_error_set(code, file, line, hint);
    trace_result(code, "failure recorded at %s:%d", file, line);
    return code;
}

// `text` as the trace shows it: converted exactly, into *ansi, or a note
// that the ANSI code page cannot hold it, never a changed text.
const char* traced_text(const wchar_t* text, unique_malloc<char>* ansi)
{
    ansi->reset(wide_to_ansi(text));
    return *ansi ? ansi->get() : "(not in the ANSI code page)";
}

// Traces `label` and `text` (traced_text), or "(none)" for no text.
void trace_wide(const char* label, const wchar_t* text)
{
    if (!tracing())
        return;
    if (text == nullptr || *text == L'\0') {
        trace("%s(none)", label);
        return;
    }
    unique_malloc<char> ansi;
    trace("%s%s", label, traced_text(text, &ansi));
}

// Helpers of the command-line steps.

constexpr size_t kValueLength = MAX_PATH;  // at most 260 bytes of a value, in the ANSI code page
const char kInstallDirVariable[] = "QUILLMERE_AUTOUPDATE_INSTALLDIR";
const wchar_t kInstallDirProperty[] = L"QUILLMERE_AUTOUPDATE_INSTALLDIR=\"";

// Update mode with the installation directory in `text` (one or two
// arguments, the last being the directory): makes it the one property.
void take_installation_directory(SetupRun* run, const char* text)
{
    unique_malloc<wchar_t> wide(ansi_to_wide(text));
    if (!wide) {
        RECORD(ERROR_OUTOFMEMORY);
        return;
    }
    int count = 0;
    unique_hlocal<wchar_t*> arguments(CommandLineToArgvW(wide.get(), &count));
    if (!arguments) {
        RECORD(GetLastError());
        return;
    }
    if (count != 1 && count != 2) {
        trace("update mode: %d arguments, no installation directory taken", count);
        return;
    }
    const wchar_t* directory = arguments.get()[count - 1];
    size_t length = wcslen(directory);
    if (length >= 2 && directory[0] == L'"' && directory[length - 1] == L'"') {
        ++directory;
        length -= 2;
    }
    if (length == 0)
        return;
    size_t prefix = wcslen(kInstallDirProperty);
    wchar_t* property = static_cast<wchar_t*>(malloc((prefix + length + 2) * sizeof(wchar_t)));
    if (property == nullptr) {
        RECORD(ERROR_OUTOFMEMORY);
        return;
    }
    memcpy(property, kInstallDirProperty, prefix * sizeof(wchar_t));
    memcpy(property + prefix, directory, length * sizeof(wchar_t));
    property[prefix + length] = L'"';
    property[prefix + length + 1] = L'\0';
    run->installer_properties = run->properties_block = property;
}

// No directory on the command line: the updater may hand it over in the
// environment. Goes on in update mode when the variable holds a value.
void read_installation_directory_variable(SetupRun* run)
{
    // One free character in front of the value and two behind it, so that
    // the value can be put in quotes in place.
    char buffer[1 + kValueLength + 1 + 2];
    char* value = buffer + 1;
    SetLastError(0);
    DWORD length = exact_environment_variable(kInstallDirVariable, value, kValueLength + 1);
    if (length == 0) {
        DWORD error = GetLastError();
        if (error != ERROR_ENVVAR_NOT_FOUND)
            RECORD(error);
        return;
    }
    if (length > kValueLength) {
        RECORD(kErrorDoesNotFit);
        return;
    }
    if (!(length > 1 && value[0] == '"' && value[length - 1] == '"')) {
        buffer[0] = '"';
        value[length] = '"';
        value[length + 1] = '\0';
        value = buffer;
    }
    run->allow_elevation = true;
    take_installation_directory(run, value);
    terminate_updater_parent();
}

// Whether `path` names a file, not a folder.
bool is_transform_file(const wchar_t* path, void*)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void trace_transform_entry(const wchar_t* entry, size_t length, const wchar_t* made, void*)
{
    if (!tracing())
        return;
    unique_malloc<wchar_t> copy(static_cast<wchar_t*>(malloc((length + 1) * sizeof(wchar_t))));
    if (!copy)
        return;
    wmemcpy(copy.get(), entry, length);
    copy.get()[length] = L'\0';
    unique_malloc<char> entry_text, made_text;
    const char* name = traced_text(copy.get(), &entry_text);
    if (made != nullptr)
        trace("TRANSFORMS entry %s: the file in the current directory, %s", name, traced_text(made, &made_text));
    else
        trace("TRANSFORMS entry %s: left as given (no such file in the current directory)", name);
}

// A relative transform the user names is one in the current directory:
// Windows Installer would look for it beside the package, which setup
// writes to the temporary folder. Left as given when that cannot be done.
void make_transforms_absolute(SetupRun* run)
{
    if (run->installer_properties == nullptr || wcsstr(run->installer_properties, L"TRANSFORMS=") == nullptr)
        return;
    wchar_t directory[MAX_PATH + 1];
    DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, directory);
    if (length == 0 || length > MAX_PATH) {
        trace("TRANSFORMS left as given: the current directory could not be read");
        return;
    }
    TransformCheck check{is_transform_file, trace_transform_entry, nullptr};
    wchar_t* made = nullptr;
    if (!absolute_transform_paths(run->installer_properties, directory, check, &made)) {
        trace("TRANSFORMS left as given: out of memory");
        return;
    }
    if (made == nullptr)
        return;
    free(run->properties_block);
    run->installer_properties = run->properties_block = made;
}

// Pass-through mode: "--quiet" and "--xzdec", then the installer properties.
void read_pass_through(SetupRun* run, const char* rest)
{
    wchar_t* wide = ansi_to_wide(rest);
    if (wide == nullptr) {
        RECORD(ERROR_OUTOFMEMORY);
        return;
    }
    run->properties_block = wide;
    int quiet = 0, xzdec = 0;
    wchar_t* position = consume_option_wide(L"--quiet", wide, &quiet);
    position = consume_option_wide(L"--xzdec", position, &xzdec);
    run->quiet = quiet != 0;
    run->xzdec = xzdec != 0;
    run->installer_properties = rejoin_arguments(position);
    make_transforms_absolute(run);
}

// Helpers of the parent-process steps.

// Whether `process` was created after this process: then it cannot be its
// parent, only an unrelated process that got the ended parent's id again.
// Returns 0 or the recorded code of a failed query.
DWORD created_after_this_process(HANDLE process, bool* after)
{
    FILETIME created, own_created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return RECORD(GetLastError());
    if (!GetProcessTimes(GetCurrentProcess(), &own_created, &exited, &kernel, &user))
        return RECORD(GetLastError());
    *after = CompareFileTime(&created, &own_created) > 0;
    return 0;
}

// Opens process `parent` with `access` and the right to read its times.
// Null when it cannot be opened (recorded) or was created after this
// process: then the parent has ended, and another process has its id.
HANDLE open_parent_process(DWORD parent, DWORD access)
{
    unique_handle process(OpenProcess(access | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parent));
    if (!process) {
        RECORD(GetLastError());
        return nullptr;
    }
    bool stranger = false;
    if (created_after_this_process(process.get(), &stranger) != 0)
        return nullptr;
    if (stranger) {
        trace("process %lu was started after setup: it is not setup's parent", parent);
        return nullptr;
    }
    return process.release();
}

// Helpers of the payload steps: the package file and its decoding.

// A resource step failed: the system's code, and never 0 (an empty payload
// resource fails with a last error of 0 and must not count as success).
DWORD resource_failure()
{
    DWORD error = GetLastError();
    return error != 0 ? error : ERROR_INVALID_DATA;
}

// The payload goes to the decoder, and the decoded package to its file, in
// pieces of this size: large, so that the decoder's threads are woken and
// the file written once a megabyte, not once every few kilobytes.
constexpr DWORD kChunkSize = 1u << 20;
constexpr size_t kGeneratedNameLength = 11;  // "msiffff.tmp"

constexpr ULONGLONG kDeleteRetryTime = 2000;  // ms a held package file is waited for
constexpr DWORD kDeleteRetryPause = 50;

// Deletes the package file. A scanner often holds a file just written or
// just read for a moment: a refusal for sharing or access is tried again
// for about two seconds; after that the file stays, as after any failed
// delete (the next run of this name removes it).
void delete_package_file(const char* path)
{
    ULONGLONG start = GetTickCount64();
    while (!DeleteFileA(path)) {
        DWORD error = GetLastError();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) ||
            GetTickCount64() - start >= kDeleteRetryTime) {
            trace_result(error, "package file %s left in place", path);
            return;
        }
        Sleep(kDeleteRetryPause);
    }
    trace("package file %s removed", path);
}

// The package file while it is written: closed and deleted on every path
// unless keep() was called (the --xzdec result).
class PackageFile {
public:
    char path[MAX_PATH + 1] = "";
    unique_hfile handle;
    unique_handle claim;  // of the preferred name, held until the file is gone

    PackageFile() = default;
    PackageFile(const PackageFile&) = delete;
    PackageFile& operator=(const PackageFile&) = delete;
    ~PackageFile()
    {
        handle.reset();
        if (armed_)
            delete_package_file(path);
    }
    void arm() { armed_ = true; }
    void keep()
    {
        handle.reset();
        armed_ = false;
        trace("package file %s kept", path);
    }

private:
    bool armed_ = false;
};

constexpr DWORD kDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64 lacks

// The next step for a failed step of the package file, by its code.
ReportHint package_file_hint(DWORD error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded:
        return kHintDiskFull;
    case ERROR_ACCESS_DENIED:
        return kHintAccessDenied;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return kHintPathTooLong;
    default:
        return kHintNone;
    }
}

// Claims the preferred name at `path` in the temporary directory for this
// run: a named object of the path's, which lives as long as a run holds
// it. Only the run that holds the claim writes, removes or hands on that
// file, so a run that has closed its file for the installer keeps it.
// Null when another run holds the claim (or none can be made).
HANDLE claim_package_name(const char* path)
{
    // File names ignore letter case: so does the claim's, a hash of the path.
    uint64_t hash = 14695981039346656037ull;
    for (const char* p = path; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        hash = (hash ^ (c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c)) * 1099511628211ull;
    }
    char name[] = "Local\\brackmoor-setup-package-0123456789abcdef";
    char* digits = name + sizeof name - 1 - 16;
    for (int i = 15; i >= 0; --i, hash >>= 4)
        digits[i] = "0123456789abcdef"[hash & 15];
    HANDLE claim = CreateMutexA(nullptr, FALSE, name);
    if (claim != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(claim);
        return nullptr;
    }
    return claim;
}

// Final names longer than this are not compared: such a file is left.
constexpr DWORD kFinalNameSize = 1024;

// The final name of the open file or folder into `name` (`*length`
// characters, no NUL); false when it cannot be had or is longer.
bool final_name(HANDLE file, wchar_t (&name)[kFinalNameSize], size_t* length)
{
    DWORD got = GetFinalPathNameByHandleW(file, name, kFinalNameSize, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    *length = got;
    return got != 0 && got < kFinalNameSize;
}

// Whether the open file `file` is the entry that `path` names in its folder
// and not a file elsewhere that the name leads to: its final name must be
// the folder's final name and the path's last part.
bool is_own_entry(HANDLE file, const wchar_t* path)
{
    const wchar_t* separator = wcsrchr(path, L'\\');
    if (separator == nullptr)
        return false;
    const wchar_t* name = separator + 1;
    size_t name_length = wcslen(name), folder_path_length = static_cast<size_t>(name - path);
    wchar_t folder_path[MAX_PATH + 1];
    if (name_length == 0 || folder_path_length > MAX_PATH)
        return false;
    memcpy(folder_path, path, folder_path_length * sizeof(wchar_t));
    folder_path[folder_path_length] = L'\0';
    unique_hfile folder(CreateFileW(folder_path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    wchar_t file_name[kFinalNameSize], folder_name[kFinalNameSize];
    size_t file_length = 0, folder_length = 0;
    if (!folder || !final_name(file, file_name, &file_length) || !final_name(folder.get(), folder_name, &folder_length))
        return false;
    // The folder's name joined with the name (the root's name ends in its
    // separator): the file's name, but for the case of letters.
    wchar_t expected[kFinalNameSize];
    size_t expected_length = 0;
    return join_path(expected, kFinalNameSize, folder_name, folder_length, name, name_length, &expected_length) &&
           file_length == expected_length &&
           CompareStringOrdinal(file_name, static_cast<int>(file_length), expected, static_cast<int>(expected_length),
                                TRUE) == CSTR_EQUAL;
}

// Removes a package file of this name that an ended run left behind (its
// end came before its cleanup): a plain file that no process holds open,
// as it opens without sharing. True when it is gone.
//
// Only such a file: what a name in the temporary folder leads to may be
// anyone's, and a link planted there would have a run with more rights
// delete through it. So the name itself is opened, not what a reparse
// point leads to, it is checked on that handle, and the deletion is set on
// the same handle, so that nothing can be swapped in between. A symbolic
// link, a junction, a folder, a device, or a name that leads to a file
// elsewhere without showing a reparse point (as Wine shows the links of
// the Linux side) stays as it is, and the run takes a generated name, as
// for a name in use. A hard link is a plain file: removing this one name
// deletes nothing that its other names hold.
bool remove_stale_package(const char* path)
{
    unique_malloc<wchar_t> wide(ansi_to_wide(path));
    if (!wide)
        return false;
    unique_hfile stale(CreateFileW(wide.get(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!stale || GetFileType(stale.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(stale.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        !is_own_entry(stale.get(), wide.get()))
        return false;
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(stale.get(), FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

constexpr uint64_t kMegabyte = 1u << 20;

// MB for a person to read: what a package needs rounded up, what is free
// rounded down, so that a refusal never reads as if the room sufficed.
DWORD megabytes(uint64_t bytes, bool round_up)
{
    uint64_t count = bytes / kMegabyte + (round_up && bytes % kMegabyte != 0 ? 1 : 0);
    return count > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(count);
}

// Refuses with 112, before anything is written, a package of `needed`
// bytes (0: its size is unknown) that is larger than the room this user
// has in `directory`, and keeps both sizes in *run for the report. A room
// that cannot be read, or that reads as more than the disk holds, refuses
// nothing: the package is decoded as it comes.
DWORD check_room(SetupRun* run, const char* directory, uint64_t needed)
{
    if (needed == 0)
        return 0;
    ULARGE_INTEGER available, total, free_on_disk;
    if (!GetDiskFreeSpaceExA(directory, &available, &total, &free_on_disk)) {
        trace_result(GetLastError(), "free space in %s could not be read", directory);
        return 0;
    }
    if (available.QuadPart > total.QuadPart) {
        trace("free space in %s reads as %I64u bytes, more than the disk's %I64u: not used", directory,
              available.QuadPart, total.QuadPart);
        return 0;
    }
    trace("free space in %s: %I64u bytes, for a package of %I64u", directory, available.QuadPart, needed);
    if (available.QuadPart >= needed)
        return 0;
    run->room_needed_mb = megabytes(needed, true);
    run->room_free_mb = megabytes(available.QuadPart, false);
    return RECORD_HINT(ERROR_DISK_FULL, kHintNoRoom);
}

HANDLE create_new_package(const char* path)
{
    return CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

// Names and creates the package file: "<program>.msi" in the temporary
// directory (or in the current one with --xzdec), or a name of the
// system's making with the prefix "msi" when that name is taken or unfit.
// In the temporary directory a file of the name that no run claims and no
// process holds is left from an ended run, and is replaced. A package of
// `needed` bytes (0: unknown) that the directory has no room for is refused
// before any file is made.
DWORD create_package_file(SetupRun* run, PackageFile* package, uint64_t needed)
{
    char* path = package->path;
    size_t directory_length = 0;
    if (run->xzdec) {
        memcpy(path, ".\\", 3);
        directory_length = 2;
    } else {
        // Exactly or not at all: cut or changed, the directory could be
        // another one, and the package would be written and run from there.
        DWORD length = exact_temp_path(MAX_PATH + 1, path);
        if (length == 0) {
            DWORD error = GetLastError();
            return RECORD_HINT(error, package_file_hint(error));
        }
        if (length > MAX_PATH)
            return RECORD_HINT(kErrorDoesNotFit, kHintPathTooLong);
        directory_length = length;
    }
    if (DWORD error = check_room(run, path, needed))
        return error;

    // The preferred name; a name that would not fit in the path takes the
    // generated one instead.
    static const char kExtension[] = ".msi";
    constexpr size_t kExtensionLength = sizeof kExtension - 1;
    const char* name = program_file_name();
    size_t name_length = name != nullptr ? strlen(name) : 0, stem_end = 0;
    if (name_length > kExtensionLength &&
        join_path(path, MAX_PATH + 1 - kExtensionLength, path, directory_length, name, name_length - kExtensionLength,
                  &stem_end)) {
        memcpy(path + stem_end, kExtension, sizeof kExtension);
        // (A file of the name in the current directory is the user's.)
        unique_handle claim;
        if (!run->xzdec)
            claim.reset(claim_package_name(path));
        if (run->xzdec || claim) {
            package->handle.reset(create_new_package(path));
            if (!package->handle && claim && GetLastError() == ERROR_FILE_EXISTS && remove_stale_package(path))
                package->handle.reset(create_new_package(path));
            if (package->handle) {
                package->claim = std::move(claim);
                package->arm();
                return 0;
            }
        }
    }

    path[directory_length] = '\0';
    // The system's name ("msi" and at most four hex digits, ".tmp") must
    // fit behind the directory: the ANSI call would cut the path it writes.
    if (directory_length + kGeneratedNameLength > MAX_PATH)
        return RECORD_HINT(kErrorDoesNotFit, kHintPathTooLong);
    unique_malloc<char> directory(static_cast<char*>(malloc(directory_length + 1)));
    if (!directory)
        return RECORD(ERROR_OUTOFMEMORY);
    memcpy(directory.get(), path, directory_length + 1);
    if (GetTempFileNameA(directory.get(), "msi", 0, path) == 0) {
        DWORD error = GetLastError();
        return RECORD_HINT(error, package_file_hint(error));
    }
    // From here the file exists: it goes again on any failure.
    package->arm();
    package->handle.reset(
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr));
    if (!package->handle) {
        DWORD error = GetLastError();
        return RECORD_HINT(error, package_file_hint(error));
    }
    return 0;
}

constexpr uint32_t kMaxDecoderThreads = 16;
// A 32-bit process has 2 GiB of addresses, the mapped payload among them.
constexpr uint64_t kMaxThreadingMemory = sizeof(void*) == 4 ? 256ull << 20 : 512ull << 20;
constexpr DWORD kProgressDelay = 1000;  // ms of decoding before the window shows

// Threads and memory for the decoder: one thread per processor, at most 16,
// in at most a quarter of physical memory and never more than 512 MiB
// (256 MiB for the 32-bit program). Beyond that limit the decoder takes
// fewer threads (or decodes on this one, as it does for a stream of one
// block); it never refuses a stream for memory. The processors are those
// this process may run on: one started with an affinity (start /affinity,
// a job) gets no threads it cannot use.
void choose_decoder_threads(lzma_mt* options)
{
    DWORD processors = 0;
    DWORD_PTR process_mask = 0, system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask))
        for (; process_mask != 0; process_mask &= process_mask - 1)
            ++processors;
    if (processors == 0) {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        processors = system.dwNumberOfProcessors;
    }
    options->threads = processors == 0 ? 1 : processors < kMaxDecoderThreads ? processors : kMaxDecoderThreads;
    options->memlimit_threading = kMaxThreadingMemory;
    MEMORYSTATUSEX memory;
    memory.dwLength = sizeof memory;
    if (GlobalMemoryStatusEx(&memory) && memory.ullTotalPhys / 4 < options->memlimit_threading)
        options->memlimit_threading = memory.ullTotalPhys / 4;
    options->memlimit_stop = UINT64_MAX;
    trace("decoder: up to %u threads, threading memory limit %I64u MiB", options->threads,
          options->memlimit_threading >> 20);
}

// One variable-length integer of the stream's index at `*at`, before
// `end` (seven bits a byte, the lowest first, at most nine bytes, in its
// shortest form). False when it is cut or malformed.
bool read_index_integer(const BYTE* end, const BYTE** at, uint64_t* value)
{
    uint64_t result = 0;
    for (int i = 0; i < 9 && *at < end; ++i) {
        BYTE byte = *(*at)++;
        result |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) {
            *value = result;
            return byte != 0 || i == 0;
        }
    }
    return false;
}

// Whether the header of the block at `offset` in the stream, before
// `index_start`, agrees with the index's sizes for it, where it states them.
bool block_header_agrees(const BYTE* bytes, uint64_t offset, uint64_t index_start, lzma_check check,
                         uint64_t unpadded, uint64_t decoded)
{
    if (offset >= index_start || bytes[offset] == 0)
        return false;
    lzma_filter filters[LZMA_FILTERS_MAX + 1];
    lzma_block block{};
    block.version = 1;
    block.check = check;
    block.filters = filters;
    block.header_size = lzma_block_header_size_decode(bytes[offset]);
    if (block.header_size > index_start - offset || lzma_block_header_decode(&block, nullptr, bytes + offset) != LZMA_OK)
        return false;
    lzma_filters_free(filters, nullptr);
    uint64_t stated = block.header_size + lzma_check_size(check);
    return (block.uncompressed_size == LZMA_VLI_UNKNOWN || block.uncompressed_size == decoded) &&
           (block.compressed_size == LZMA_VLI_UNKNOWN || block.compressed_size + stated == unpadded);
}

// The package's size, as the index at the end of the stream in `bytes`
// tells it before decoding; 0 when it is unknown. The layout read:
//   footer (12 bytes at the end): its backward size is the index's size
//   index: 0x00, the number of blocks, then per block its unpadded and its
//          decoded size, zeros to a multiple of 4 bytes, CRC32 of all that
//   stream: header (12), the blocks (each padded to 4), index, footer
// A payload that does not end in an index describing it whole (bytes after
// the stream, stream padding, several streams, damage, sizes that the
// blocks' headers contradict) leaves the size unknown; the decoder
// judges the stream.
uint64_t read_package_size(const BYTE* bytes, DWORD size)
{
    lzma_stream_flags footer;
    if (size < 2 * LZMA_STREAM_HEADER_SIZE + 8 ||
        lzma_stream_footer_decode(&footer, bytes + size - LZMA_STREAM_HEADER_SIZE) != LZMA_OK ||
        footer.backward_size > size - 2 * LZMA_STREAM_HEADER_SIZE) {
        trace("package size unknown: the payload does not end in a stream index");
        return 0;
    }
    const BYTE* index = bytes + size - LZMA_STREAM_HEADER_SIZE - footer.backward_size;
    const BYTE* end = bytes + size - LZMA_STREAM_HEADER_SIZE - 4;  // where its CRC32 starts
    const BYTE* at = index + 1;
    uint64_t blocks = 0, blocks_size = 0, package_size = 0;
    bool whole = index[0] == 0 && read_index_integer(end, &at, &blocks);
    for (uint64_t i = 0; whole && i < blocks; ++i) {
        uint64_t unpadded = 0, decoded = 0;
        whole = read_index_integer(end, &at, &unpadded) && read_index_integer(end, &at, &decoded) &&
                unpadded <= size && decoded <= (UINT64_MAX >> 2) - package_size &&
                block_header_agrees(bytes, LZMA_STREAM_HEADER_SIZE + blocks_size, index - bytes, footer.check, unpadded,
                                    decoded);
        blocks_size += (unpadded + 3) & ~uint64_t{3};
        package_size += decoded;
        whole = whole && blocks_size <= size;
    }
    while (whole && at < end && *at == 0)
        ++at;
    uint32_t crc = 0;
    memcpy(&crc, end, sizeof crc);  // little-endian, as the machine is
    if (!whole || at != end || (end - index) % 4 != 0 || lzma_crc32(index, end - index, 0) != crc ||
        2 * LZMA_STREAM_HEADER_SIZE + blocks_size + footer.backward_size != size) {
        trace("package size unknown: the stream index does not describe the payload");
        return 0;
    }
    trace("package: %I64u bytes; blocks: %I64u", package_size, blocks);
    return package_size;
}

// Whether the user cancelled the unpacking in its window; if so, notes it
// in *run and in the trace, with `when` it was seen.
bool user_cancelled(SetupRun* run, const ProgressWindow& progress, const char* when)
{
    if (!progress.cancelled.load())
        return false;
    run->cancelled = true;
    trace("cancelled by the user %s", when);
    return true;
}

// Decodes the xz stream in `bytes` into `file`, a megabyte in and out at a
// time, on as many threads as the stream's blocks allow. Only a stream the
// decoder reports as ended counts as decoded; bytes after its end are
// ignored. A run that is neither quiet nor --xzdec shows the progress window
// once decoding takes a while; it is gone when this returns.
DWORD decode_payload(SetupRun* run, const BYTE* bytes, DWORD size, HANDLE file)
{
    ULONGLONG start = GetTickCount64();
    lzma_stream decoder = LZMA_STREAM_INIT;
    // Ends the decoder on every path once its set-up was attempted.
    scope_exit end_decoder([&decoder] { lzma_end(&decoder); });
    lzma_mt options{};
    choose_decoder_threads(&options);
    // No timeout: each call returns only once its input is taken in or its
    // output buffer is full.
    options.timeout = 0;
    switch (lzma_stream_decoder_mt(&decoder, &options)) {
    case LZMA_OK:
        break;
    // The decoder's memory gives ERROR_NOT_ENOUGH_MEMORY, its documented
    // code, rather than the ERROR_OUTOFMEMORY of a failed allocation.
    case LZMA_MEM_ERROR:
        return RECORD_HINT(ERROR_NOT_ENOUGH_MEMORY, kHintOutOfMemory);
    case LZMA_OPTIONS_ERROR:
        return RECORD(ERROR_INVALID_PARAMETER);
    default:
        return RECORD(ERROR_OPEN_FAILED);
    }

    ProgressWindow progress;
    if (!run->quiet && !run->xzdec)
        progress_window_open(&progress, size, kProgressDelay);

    // The next chunk goes in as soon as the decoder has taken the last one,
    // whether or not output came: the threads decode blocks ahead of the
    // output only with input to work on.
    unique_malloc<uint8_t> output(static_cast<uint8_t*>(malloc(kChunkSize)));
    if (!output)
        return RECORD_HINT(ERROR_OUTOFMEMORY, kHintOutOfMemory);
    decoder.next_out = output.get();
    decoder.avail_out = kChunkSize;
    const BYTE* position = bytes;
    DWORD remaining = size;
    for (;;) {
        // Cancel stops the decoding at the next piece: the package file
        // goes, and nothing more is done.
        if (user_cancelled(run, progress, "while unpacking"))
            return ERROR_INSTALL_USEREXIT;
        if (decoder.avail_in == 0 && remaining > 0) {
            DWORD chunk = remaining < kChunkSize ? remaining : kChunkSize;
            decoder.next_in = position;
            decoder.avail_in = chunk;
            position += chunk;
            remaining -= chunk;
            progress_window_update(&progress, size - remaining);
        }
        lzma_action action = remaining == 0 ? LZMA_FINISH : LZMA_RUN;
        size_t room = decoder.avail_out;
        lzma_ret result = lzma_code(&decoder, action);
        // Each cause at a line of its own; all but memory read as a damaged
        // package. Memory gives its documented code, as above.
        if (result == LZMA_MEM_ERROR)
            return RECORD_HINT(ERROR_NOT_ENOUGH_MEMORY, kHintOutOfMemory);
        if (result == LZMA_OPTIONS_ERROR)  // options this decoder does not know
            return RECORD_HINT(ERROR_WRITE_FAULT, kHintDamaged);
        // (LZMA_BUF_ERROR: no progress is possible, as in a cut stream: below.)
        if (result != LZMA_OK && result != LZMA_STREAM_END && result != LZMA_BUF_ERROR)  // corrupt data, not xz
            return RECORD_HINT(ERROR_WRITE_FAULT, kHintDamaged);
        DWORD produced = static_cast<DWORD>(room - decoder.avail_out);
        if (decoder.avail_out == 0 || result == LZMA_STREAM_END) {
            DWORD gathered = kChunkSize - static_cast<DWORD>(decoder.avail_out);
            DWORD written = 0;
            DWORD error = 0;
            if (gathered != 0 && !WriteFile(file, output.get(), gathered, &written, nullptr))
                error = GetLastError();
            else if (written != gathered)  // Wine reports a write the disk could take only part of as done
                error = ERROR_DISK_FULL;
            if (error != 0)
                return RECORD_HINT(error, package_file_hint(error));
            decoder.next_out = output.get();
            decoder.avail_out = kChunkSize;
        }
        if (result == LZMA_STREAM_END) {
            // A Cancel pressed as the last piece was decoded still counts.
            progress_window_close(&progress);
            if (user_cancelled(run, progress, "as the unpacking ended"))
                return ERROR_INSTALL_USEREXIT;
            trace("decoded in %I64u ms", GetTickCount64() - start);
            return 0;
        }
        // All input taken and nothing more to give: the stream is cut.
        if (result == LZMA_BUF_ERROR || (produced == 0 && remaining == 0 && decoder.avail_in == 0))
            return RECORD_HINT(ERROR_WRITE_FAULT, kHintDamaged);
    }
}

// Helpers of the installer step.

// The longest command line a process can be given, its NUL included.
constexpr size_t kCommandLineLimit = 32767;

// Hands the closed package file on according to the payload kind.
DWORD hand_on_package(const SetupRun* run, const char* path, DWORD* installer_exit_code)
{
    // Both refusals give the same code; the recorded line tells a patch
    // payload from an unknown kind.
    if (_strnicmp(run->payload_kind, "bspatch", 3) == 0)
        return RECORD_HINT(ERROR_CALL_NOT_IMPLEMENTED, kHintNotASetup);
    if (_strnicmp(run->payload_kind, "msi", 3) != 0)
        return RECORD_HINT(ERROR_CALL_NOT_IMPLEMENTED, kHintNotASetup);
    unique_malloc<wchar_t> wide(ansi_to_wide(path));
    if (!wide)
        return RECORD(ERROR_OUTOFMEMORY);
    return run_system_installer(run, wide.get(), installer_exit_code);
}

}  // namespace

// The command-line steps.

DWORD read_command_line(SetupRun* run, const wchar_t* command_line)
{
    trace_wide("command line: ", command_line);
    if (command_line == nullptr || *command_line == L'\0')
        return 0;

    // The split only tells the program's own name, which the argument text follows.
    int count = 0;
    unique_hlocal<wchar_t*> arguments(CommandLineToArgvW(command_line, &count));
    if (!arguments) {
        DWORD error = GetLastError();
        RECORD(error);
        return error;
    }
    if (count < 1)
        return 0;
    const wchar_t* program = arguments.get()[0];
    const wchar_t* argument_text = wcsstr(command_line, program);
    if (argument_text == nullptr) {
        argument_text = command_line;
    } else {
        // Past the name and up to white space: passes a closing quote over.
        argument_text += wcslen(program);
        while (*argument_text != L'\0' && !iswctype(*argument_text, _SPACE))
            ++argument_text;
    }
    // Exactly or not at all: a property the ANSI code page cannot write
    // would reach the installer changed.
    unique_malloc<char> ansi(wide_to_ansi(argument_text));
    if (!ansi) {
        DWORD error = GetLastError() == ERROR_NO_UNICODE_TRANSLATION ? ERROR_NO_UNICODE_TRANSLATION : ERROR_GEN_FAILURE;
        RECORD(error);
        return error;
    }
    arguments.reset();

    int wait_parent = 0, allow_elevation = 0;
    const char* rest = consume_option("--wait-parent", ansi.get(), &wait_parent);
    rest = consume_option("--allow-elevation", rest, &allow_elevation);
    run->wait_parent = wait_parent != 0;
    run->allow_elevation = allow_elevation != 0;

    if (allow_elevation) {
        if (*rest != '\0')
            take_installation_directory(run, rest);
        terminate_updater_parent();
    } else if (*rest == '\0') {
        read_installation_directory_variable(run);
    } else {
        read_pass_through(run, rest);
    }
    return 0;
}

bool wow64_question_allows_install(const SetupRun* run)
{
    if (run->quiet || run->xzdec)
        return true;
    // The updater's property, handed over or passed through, skips the question.
    if (run->installer_properties != nullptr && wcsstr(run->installer_properties, kInstallDirProperty) != nullptr)
        return true;

    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64)
        return true;

    char path[MAX_PATH + 1];
    if (!read_module_path(path))
        return true;
    wchar_t question[kStringResourceChars];
    unique_malloc<wchar_t> caption(ansi_to_wide(path));
    if (!caption || !load_string_resource(IDS_WOW64_QUESTION, question))
        return true;
    // A box that cannot be shown is a failed probe like the others: the
    // install goes on rather than ending silently as if No had been answered.
    int answer = MessageBoxW(nullptr, question, caption.get(), MB_YESNO | MB_ICONQUESTION);
    return answer == IDYES || answer == 0;
}

// The parent-process steps.

DWORD find_parent_process(DWORD* parent_id, char** exe_name)
{
    unique_hfile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return RECORD(GetLastError());
    if (parent_id != nullptr)
        *parent_id = 0;
    PROCESSENTRY32W entry;
    if (DWORD error = find_process_entry(snapshot.get(), GetCurrentProcessId(), &entry))
        return RECORD(error);
    if (parent_id == nullptr)
        return 0;
    DWORD parent = entry.th32ParentProcessID;
    *parent_id = parent;

    if (exe_name != nullptr && parent != 0) {
        if (DWORD error = find_process_entry(snapshot.get(), parent, &entry))
            return RECORD(error);
        entry.szExeFile[MAX_PATH - 1] = L'\0';
        char* name = wide_to_ansi(entry.szExeFile);
        if (name == nullptr)
            return RECORD(GetLastError() == ERROR_NO_UNICODE_TRANSLATION ? ERROR_NO_UNICODE_TRANSLATION
                                                                         : ERROR_OUTOFMEMORY);
        *exe_name = name;
    }
    return 0;
}

void terminate_updater_parent()
{
    static const char kUpdaterEnding[] = "up2date.exe";
    const size_t ending = sizeof kUpdaterEnding - 1;

    DWORD parent = 0;
    char* exe_name = nullptr;
    DWORD found = find_parent_process(&parent, &exe_name);
    unique_malloc<char> name(exe_name);
    if (found != 0 || !name)
        return;
    size_t length = strlen(name.get());
    if (length < ending || memcmp(name.get() + length - ending, kUpdaterEnding, ending) != 0) {
        trace("parent process %lu (%s) is not the updater: left running", parent, name.get());
        return;
    }

    // The updater may have ended and its id gone to another process since.
    unique_handle process(open_parent_process(parent, PROCESS_TERMINATE));
    if (!process)
        return;
    if (!TerminateProcess(process.get(), 0)) {
        RECORD(GetLastError());
        return;
    }
    trace("parent process %lu (%s), the updater, ended", parent, name.get());
}

void wait_for_parent()
{
    DWORD parent = 0;
    if (find_parent_process(&parent, nullptr) != 0)
        return;
    // A parent that has ended may have left its id to a later process,
    // which could run for ever: that one is not waited for.
    unique_handle process(open_parent_process(parent, SYNCHRONIZE));
    if (!process)
        return;
    trace("waiting for parent process %lu to end", parent);
    if (wait_without_timeout(process.get()) == WAIT_FAILED) {
        RECORD(GetLastError());
        return;
    }
    trace("parent process %lu has ended", parent);
}

// The payload steps.

DWORD extract_payload_resource(SetupRun* run, HMODULE module, LPCSTR type, LPCSTR name, DWORD* installer_exit_code)
{
    SetLastError(0);
    HRSRC resource = FindResourceA(module, name, type);
    if (resource == nullptr)
        return RECORD_HINT(resource_failure(), kHintNotASetup);
    DWORD size = SizeofResource(module, resource);
    if (size == 0)
        return RECORD_HINT(resource_failure(), kHintNotASetup);
    HGLOBAL loaded = LoadResource(module, resource);
    if (loaded == nullptr)
        return RECORD_HINT(resource_failure(), kHintNotASetup);
    const void* bytes = LockResource(loaded);
    if (bytes == nullptr)
        return RECORD_HINT(resource_failure(), kHintNotASetup);
    trace("payload: %lu bytes of kind \"%s\"", size, run->payload_kind);
    return extract_payload(run, static_cast<const BYTE*>(bytes), size, installer_exit_code);
}

DWORD extract_payload(SetupRun* run, const BYTE* bytes, DWORD size, DWORD* installer_exit_code)
{
    PackageFile package;
    if (DWORD error = create_package_file(run, &package, read_package_size(bytes, size)))
        return error;
    trace("package file: %s", package.path);
    if (DWORD error = decode_payload(run, bytes, size, package.handle.get()))
        return error;
    if (run->xzdec) {
        package.keep();
        return 0;
    }
    // The file stays open, and so locked, while the parent is awaited.
    if (run->wait_parent)
        wait_for_parent();
    package.handle.reset();
    return hand_on_package(run, package.path, installer_exit_code);
}

// The installer step.

DWORD run_system_installer(const SetupRun* run, const wchar_t* path, DWORD* installer_exit_code)
{
    static const wchar_t kBefore[] = L"/i \"";
    static const wchar_t kAfter[] = L"\" REINSTALLMODE=amus ";
    if (path == nullptr)
        return RECORD(ERROR_INVALID_PARAMETER);

    size_t before = wcslen(kBefore), path_length = wcslen(path), after = wcslen(kAfter);
    size_t properties = run->installer_properties != nullptr ? wcslen(run->installer_properties) : 0;
    size_t parameters_length = before + path_length + after + properties;
    unique_malloc<wchar_t> parameters(static_cast<wchar_t*>(malloc((parameters_length + 1) * sizeof(wchar_t))));
    if (!parameters)
        return RECORD(ERROR_OUTOFMEMORY);
    wchar_t* end = parameters.get();
    memcpy(end, kBefore, before * sizeof(wchar_t));
    end += before;
    memcpy(end, path, path_length * sizeof(wchar_t));
    end += path_length;
    memcpy(end, kAfter, after * sizeof(wchar_t));
    end += after;
    if (properties > 0)
        memcpy(end, run->installer_properties, properties * sizeof(wchar_t));
    end[properties] = L'\0';

    // By its full path: a bare name would be looked up in the current
    // directory first, where a planted msiexec.exe could wait.
    wchar_t installer[MAX_PATH + 1];
    UINT system_length = GetSystemDirectoryW(installer, MAX_PATH + 1);
    static const wchar_t kInstaller[] = L"msiexec.exe";
    if (system_length == 0)
        return RECORD(GetLastError());
    size_t installer_length = 0;
    if (!join_path(installer, MAX_PATH + 1, installer, system_length, kInstaller, wcslen(kInstaller),
                   &installer_length))
        return RECORD(ERROR_BUFFER_OVERFLOW);

    // The system starts the installer with the command line "<installer>"
    // and the parameters, which must fit in the 32,767 characters of a
    // process command line; a longer one would reach msiexec cut short.
    if (1 + installer_length + 1 + 1 + parameters_length + 1 > kCommandLineLimit)
        return RECORD_HINT(ERROR_FILENAME_EXCED_RANGE, kHintCommandTooLong);

    SHELLEXECUTEINFOW request;
    memset(&request, 0, sizeof request);
    request.cbSize = sizeof request;
    request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    request.lpVerb = L"open";
    request.lpFile = installer;
    request.lpParameters = parameters.get();
    request.nShow = SW_SHOWNORMAL;
    if (tracing()) {
        unique_malloc<char> installer_text, parameters_text;
        trace("installer command line: \"%s\" %s", traced_text(installer, &installer_text),
              traced_text(parameters.get(), &parameters_text));
    }

    // ShellExecuteExW may hand the request to COM; a failure here (COM set up
    // already, in another mode) leaves it usable, so the result is not examined.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SetLastError(0);
    if (!ShellExecuteExW(&request) || reinterpret_cast<INT_PTR>(request.hInstApp) <= 32) {
        // A refusal without a code must not read as success.
        DWORD error = GetLastError();
        return RECORD(error != 0 ? error : ERROR_GEN_FAILURE);
    }
    *installer_exit_code = 0;
    if (request.hProcess == nullptr) {
        trace("the installer was started without a process to wait for");
        return 0;
    }
    unique_handle installer_process(request.hProcess);
    if (wait_without_timeout(installer_process.get()) == WAIT_FAILED)
        return RECORD(GetLastError());
    // The installation's own outcome (1602 cancelled, 1603 failed, 3010
    // restart needed, ...). An outcome that cannot be read is not taken
    // for a success.
    DWORD code = 0;
    if (!GetExitCodeProcess(installer_process.get(), &code))
        code = RECORD(GetLastError());
    *installer_exit_code = code;
    trace("installer exit code: %lu", code);
    return 0;
}

const char* read_payload_kind(HMODULE module)
{
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(IDR_PAYLOAD_KIND), "PAYLOADKIND");
    DWORD size = resource != nullptr ? SizeofResource(module, resource) : 0;
    HGLOBAL loaded = size != 0 ? LoadResource(module, resource) : nullptr;
    const char* kind = loaded != nullptr ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    return kind != nullptr && kind[size - 1] == '\0' ? kind : "";
}

void release_setup_run(SetupRun* run)
{
    free(run->properties_block);
    run->properties_block = nullptr;
    run->installer_properties = nullptr;
}

// The entry.

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // DLLs load from the system directory only, never from the download
    // folder beside setup.exe. Looked up at run time: older systems lack it.
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    auto set_default_dll_directories =
        library_function<SetDefaultDllDirectoriesFunction>(GetModuleHandleA("kernel32"), "SetDefaultDllDirectories");
    if (set_default_dll_directories != nullptr)
        set_default_dll_directories(LOAD_LIBRARY_SEARCH_SYSTEM32);

    trace_open("BRACKMOOR_SETUP_TRACE", "BrackmoorVC-setup.log", "setup");
    // No to the question ends the run with 0, installing nothing.
    DWORD installer_exit_code = 0;
    SetupRun run;
    HMODULE module = GetModuleHandleA(nullptr);
    run.payload_kind = read_payload_kind(module);
    DWORD result = read_command_line(&run, GetCommandLineW());
    trace("mode: %s%s%s%s", run.allow_elevation ? "update" : "install", run.quiet ? ", quiet" : "",
          run.xzdec ? ", --xzdec" : "", run.wait_parent ? ", --wait-parent" : "");
    trace_wide("installer properties: ", run.installer_properties);
    if (result == 0) {
        if (wow64_question_allows_install(&run))
            result = extract_payload_resource(&run, module, RT_RCDATA, MAKEINTRESOURCEA(IDR_PAYLOAD),
                                              &installer_exit_code);
        else
            trace("the 32-bit question was answered No");
    }
    // A quiet run has no other way to tell how the installation went: once
    // setup's own steps succeeded, its exit code is the installer's. A
    // cancelled run ends as msiexec's do when the user cancels.
    DWORD exit_code = run.cancelled ? ERROR_INSTALL_USEREXIT
                      : result != 0 ? show_error_report(&run, result)
                      : run.quiet ? installer_exit_code
                                            : 0;
    trace("exit code %lu", exit_code);
    trace_stop();
    release_setup_run(&run);
    release_program_names();
    return static_cast<int>(exit_code);
}
