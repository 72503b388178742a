/*
 * Decides, before a runtime is loaded or run, whether its Java version lies within the bounds held
 * in the host context. With a bound set, the home's release file is asked first and the version
 * resource of the runtime file only when that gives nothing; both end in a JavaVersion, whose
 * feature number is compared and whose text goes to the trace and the outcome. A refusal leaves
 * the search step alone, so the probes return kErrorJavaVersion and the search moves on to the
 * next place.
 */
#include "runtime_version.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "java_version.h"
#include "library_function.h"
#include "owners.h"
#include "path_join.h"
#include "resource.h"
#include "trace.h"

namespace {

// The version the release file in `home` declares; false without one.
bool release_file_version(const char* home, JavaVersion* version, char (&path)[MAX_PATH + 1])
{
    static const char kRelease[] = "release";
    if (!join_path(path, sizeof path, home, strlen(home), kRelease, sizeof kRelease - 1))
        return false;
    unique_hfile file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // A name can also open a device or a pipe, where a read could block; only a disk file is read.
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK)
        return false;
    // The first part only: a huge file is read no further.
    unique_malloc<char> bytes(static_cast<char*>(malloc(kReleaseFileReadBytes)));
    if (!bytes)
        return false;
    DWORD got = 0, total = 0;
    // A read may deliver less than was asked for, so reading goes on until the buffer is full, a
    // read fails, or one succeeds with 0 bytes, the end of the file. The bytes get no closing NUL:
    // the parser must go by `total`.
    while (total < kReleaseFileReadBytes &&
           ReadFile(file.get(), bytes.get() + total, kReleaseFileReadBytes - total, &got, nullptr) && got > 0)
        total += got;
    return parse_release_file(bytes.get(), total, version);
}

using SizeFunction = DWORD(WINAPI*)(LPCSTR, LPDWORD);
using InfoFunction = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
using QueryFunction = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);

// The product version of `file`'s version resource as "a.b.c", its first
// number the feature version; false without one. version.dll is loaded
// from the system directory, and only here: a launcher built without
// bounds never loads it.
bool resource_version(const char* file, JavaVersion* version)
{
    unique_hmodule library(LoadLibraryExA("version.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!library)
        return false;
    auto size_of = library_function<SizeFunction>(library.get(), "GetFileVersionInfoSizeA");
    auto info_of = library_function<InfoFunction>(library.get(), "GetFileVersionInfoA");
    auto query = library_function<QueryFunction>(library.get(), "VerQueryValueA");
    if (size_of == nullptr || info_of == nullptr || query == nullptr)
        return false;
    DWORD ignored = 0;
    DWORD size = size_of(file, &ignored);
    if (size == 0)
        return false;
    unique_malloc<char> block(static_cast<char*>(malloc(size)));
    if (!block || !info_of(file, 0, size, block.get()))
        return false;
    // Will point into `block`, not to a copy, so it is valid only as long as that buffer lives.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixed_size = 0;
    if (!query(block.get(), "\\", reinterpret_cast<void**>(&fixed), &fixed_size) || fixed == nullptr ||
        fixed_size < sizeof *fixed || fixed->dwSignature != VS_FFI_SIGNATURE)
        return false;
    char text[32];
    // Each 32-bit half packs two numbers, high word first: 0x00110000 and 0x00080000 give
    // "17.0.8". The fourth number is dropped.
    int length = _snprintf(text, sizeof text, "%u.%u.%u", HIWORD(fixed->dwProductVersionMS),
                           LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS));
    // _snprintf returns a negative number when the text is cut, and writes no NUL when it fills
    // the buffer exactly; both are rejected here.
    return length > 0 && static_cast<size_t>(length) < sizeof text &&
           parse_java_version(text, static_cast<size_t>(length), version);
}

}  // namespace

bool java_version_allowed(const HostContext* host, const char* home, const char* file, CandidateOutcome* outcome)
{
    if (host->java_minimum == 0 && host->java_maximum == 0)
        return true;
    JavaVersion version;
    char release[MAX_PATH + 1] = "";
    if (home != nullptr && release_file_version(home, &version, release)) {
        trace("runtime version %s, from %s", version.text, release);
    } else if (resource_version(file, &version)) {
        trace("runtime version %s, from the version resource of %s", version.text, file);
    } else {
        trace("runtime version of %s unknown (no release file with JAVA_VERSION, no version resource): taken",
              file);
        // No outcome is noted, so if the start then fails, the note gives that failure as the
        // reason.
        return true;
    }
    // Zero means no bound on that side, and both bounds are inclusive: with 11 and 17, Java 11 and
    // 17 pass, 8 is too old and 21 too new.
    if (host->java_minimum != 0 && version.feature < host->java_minimum) {
        trace_result(kErrorJavaVersion, "Java %s is older than Java %u, the oldest this launcher takes: passed over",
                     version.text, host->java_minimum);
        note_version_outcome(outcome, IDS_REASON_JAVA_TOO_OLD, version.text, host->java_minimum);
        return false;
    }
    if (host->java_maximum != 0 && version.feature > host->java_maximum) {
        trace_result(kErrorJavaVersion, "Java %s is newer than Java %u, the newest this launcher takes: passed over",
                     version.text, host->java_maximum);
        note_version_outcome(outcome, IDS_REASON_JAVA_TOO_NEW, version.text, host->java_maximum);
        return false;
    }
    return true;
}
