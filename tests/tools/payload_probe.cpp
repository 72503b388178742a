// payload-probe: hands the bytes of a file to setup's payload extraction as
// if they were its payload resource, and reports the outcome, to the file
// named by SETUP_PROBE_OUTPUT or to standard output:
//   result=<code>   installer=<msiexec's exit code, 0 when it did not run>
//   recorded=none | recorded=<code>@<line>
//
//   payload-probe FILE xzdec|install [KIND]
//   payload-probe --module PROGRAM xzdec|install [KIND]
// xzdec: decode into the current directory and keep the file (as --xzdec);
// install: decode into the temporary directory and hand on by KIND ("msi").
// With --module the payload is PROGRAM's payload resource, taken as setup
// takes its own: the failures of a setup program are recorded as its run
// records them, at the same lines. SETUP_PROBE_PROPERTIES names a file
// that holds the installer properties in UTF-8, as setup's command line
// would give them (and as long: beyond what a variable can hold).
// With SETUP_PROBE_ALLOCATION_LIMIT=<bytes> every allocation of more bytes
// fails during the extraction, as on a machine short of memory: the
// decoder's dictionary and buffers are far larger than anything else the
// extraction allocates. (The probe is linked with malloc and calloc
// wrapped, liblzma's among them.) With SETUP_PROBE_FREE_SPACE the free-space
// query answers as the value says: "fail" (error 5), or
// "<available>,<total>" in bytes. (The probe is linked with the query's
// import wrapped.)
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "error_report.h"
#include "last_error.h"
#include "program_name.h"
#include "report_rows.h"
#include "resource.h"
#include "setup.h"

namespace {
size_t allocation_limit = SIZE_MAX;
}

// setup's code calls the query through its import pointer, which the link
// takes from __wrap_<pointer>; the real pointer stays __real_<pointer>. The
// pointer's symbol is decorated on x86 (a leading underscore, stdcall with
// 16 bytes of arguments), where the wrapper's names take the underscore too.
#if defined(__i386__)
#define WRAPPED(prefix) "_" prefix "_imp__GetDiskFreeSpaceExA@16"
#else
#define WRAPPED(prefix) prefix "__imp_GetDiskFreeSpaceExA"
#endif
extern decltype(&GetDiskFreeSpaceExA) real_free_space __asm__(WRAPPED("__real_"));

// The free-space query as SETUP_PROBE_FREE_SPACE has it answer; the real
// one without the variable.
BOOL WINAPI probe_free_space(LPCSTR directory, PULARGE_INTEGER available, PULARGE_INTEGER total, PULARGE_INTEGER free)
{
    char value[64];
    DWORD length = GetEnvironmentVariableA("SETUP_PROBE_FREE_SPACE", value, sizeof value);
    if (length == 0 || length >= sizeof value)
        return real_free_space(directory, available, total, free);
    if (strcmp(value, "fail") == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    char* comma = nullptr;
    available->QuadPart = strtoull(value, &comma, 10);
    total->QuadPart = free->QuadPart = comma != nullptr && *comma == ',' ? strtoull(comma + 1, nullptr, 10) : 0;
    return TRUE;
}

extern decltype(&GetDiskFreeSpaceExA) wrapped_free_space __asm__(WRAPPED("__wrap_"));
decltype(&GetDiskFreeSpaceExA) wrapped_free_space = probe_free_space;

extern "C" void* __real_malloc(size_t size);
extern "C" void* __real_calloc(size_t count, size_t size);

extern "C" void* __wrap_malloc(size_t size)
{
    return size > allocation_limit ? nullptr : __real_malloc(size);
}

extern "C" void* __wrap_calloc(size_t count, size_t size)
{
    if (size != 0 && count > allocation_limit / size)
        return nullptr;
    return __real_calloc(count, size);
}

namespace {

// The whole file at `path` into `bytes`; false when it cannot be opened.
bool read_file(const char* path, std::string* bytes)
{
    FILE* in = fopen(path, "rb");
    if (in == nullptr)
        return false;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes->append(buffer, got);
    fclose(in);
    return true;
}

// The installer properties of the UTF-8 file SETUP_PROBE_PROPERTIES names
// (none when it cannot be read) into `properties`; false without the
// variable.
bool read_properties(std::wstring* properties)
{
    char properties_file[MAX_PATH + 1];
    if (GetEnvironmentVariableA("SETUP_PROBE_PROPERTIES", properties_file, sizeof properties_file) == 0)
        return false;
    std::string text;
    read_file(properties_file, &text);
    properties->resize(text.size());
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &(*properties)[0],
                                     static_cast<int>(properties->size()));
    properties->resize(length > 0 ? length : 0);
    return true;
}

// From here on, allocations larger than SETUP_PROBE_ALLOCATION_LIMIT fail.
void limit_allocations()
{
    char limit[32];
    if (GetEnvironmentVariableA("SETUP_PROBE_ALLOCATION_LIMIT", limit, sizeof limit) > 0)
        allocation_limit = strtoull(limit, nullptr, 10);
}

// Reports the extraction's `result`, msiexec's exit code and what was
// recorded; the report's exit code.
int report_extraction(DWORD result, DWORD installer_exit_code)
{
    std::string report = "result=" + std::to_string(result) + "\n";
    report += "installer=" + std::to_string(installer_exit_code) + "\n";
    report += last_error_file() == nullptr
                  ? std::string("recorded=none\n")
                  : "recorded=" + std::to_string(last_error_code()) + "@" + std::to_string(last_error_line()) + "\n";
    release_program_names();
    return write_report(report);
}

// FILE: the file's bytes as the payload; 3 when it cannot be read.
int probe_file(SetupRun* run, const char* path)
{
    std::string bytes;
    if (!read_file(path, &bytes))
        return 3;
    limit_allocations();
    DWORD installer_exit_code = 0;
    DWORD result = extract_payload(run, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()),
                                   &installer_exit_code);
    allocation_limit = SIZE_MAX;
    return report_extraction(result, installer_exit_code);
}

// --module PROGRAM: PROGRAM's payload resource, as setup takes its own; 3
// when PROGRAM cannot be loaded.
int probe_module(SetupRun* run, const char* path)
{
    HMODULE module = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr)
        return 3;
    limit_allocations();
    DWORD installer_exit_code = 0;
    DWORD result =
        extract_payload_resource(run, module, RT_RCDATA, MAKEINTRESOURCEA(IDR_PAYLOAD), &installer_exit_code);
    allocation_limit = SIZE_MAX;
    int code = report_extraction(result, installer_exit_code);
    FreeLibrary(module);
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    bool from_module = argc > 1 && strcmp(argv[1], "--module") == 0;
    if (from_module) {
        --argc;
        ++argv;
    }
    if (argc < 3)
        return 2;
    SetupRun run;
    run.xzdec = strcmp(argv[2], "xzdec") == 0;
    run.payload_kind = argc > 3 ? argv[3] : "msi";
    std::wstring properties;
    if (read_properties(&properties))
        run.installer_properties = &properties[0];
    return from_module ? probe_module(&run, argv[1]) : probe_file(&run, argv[1]);
}
