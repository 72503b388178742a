// Probes of candidate Java runtime locations: a directory, an environment
// variable, a registry hive. Each tries the ways to start the application
// there in a fixed order and stops at the first that starts it.
#include <stdlib.h>
#include <string.h>

#include "error_codes.h"
#include "exact_ansi.h"
#include "java_start.h"
#include "file_attributes.h"
#include "missing_runtime.h"
#include "owners.h"
#include "path_join.h"
#include "path_names.h"
#include "resource.h"
#include "runtime_version.h"
#include "string_convert.h"
#include "trace.h"

namespace {

// The result of trying `what` at `path`, traced, and passed on unchanged;
// kProgramNotThere is traced as `not_there` says, without its code.
DWORD traced(DWORD result, const SearchStep* step, const char* what, const char* path, const char* not_there)
{
    if (*step == SearchStep::kStarted)
        trace("%s %s: the application was started", what, path);
    else if (*step == SearchStep::kOptionsRefused)
        trace("%s %s: the Java VM refused options from outside the launcher, nothing started", what, path);
    else if (*step == SearchStep::kStop)
        trace_result(result, "%s %s: the application was started, then a step failed", what, path);
    else if (result == kProgramNotThere)
        trace("%s %s, nothing started: %s", what, path, not_there);
    else
        trace_result(result, "%s %s, nothing started", what, path);
    return result;
}

// How a try that found nothing is traced.
const char kNoFile[] = "not found";
const char kNoRuntimeInside[] = "no Java runtime in it (no jvm.dll, no javaw.exe, no java.exe)";

const char kRegistrationKey[] = "Software\\JavaSoft\\Java Runtime Environment";

// What a Java home holds, below its path.
const char kClientLibrary[] = "bin\\client\\jvm.dll";
const char kServerLibrary[] = "bin\\server\\jvm.dll";
const char kJreDirectory[] = "jre";
const char kJavawProgram[] = "bin\\javaw.exe";
const char kJavaProgram[] = "bin\\java.exe";
// The longest of them, its NUL included.
constexpr size_t kLongestName = sizeof kClientLibrary;
static_assert(kLongestName >= sizeof kServerLibrary && kLongestName >= sizeof kJreDirectory &&
                  kLongestName >= sizeof kJavawProgram && kLongestName >= sizeof kJavaProgram,
              "room for every name");
// A home that is itself a development kit's runtime.
const char kJreEnding[] = "\\jre";

// Whether the library at `path` is built for 32-bit x86, by the machine
// field of its PE header: such a jvm.dll never loads into this 64-bit
// process, whatever code the loader gave.
bool is_32_bit_library(const char* path)
{
    unique_hfile file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    // The DOS header: "MZ", and at offset 0x3C the offset of "PE\0\0",
    // which the machine field (2 bytes, little-endian) follows.
    unsigned char dos[64];
    DWORD got = 0;
    if (!ReadFile(file.get(), dos, sizeof dos, &got, nullptr) || got != sizeof dos || dos[0] != 'M' || dos[1] != 'Z')
        return false;
    LONG pe_offset = static_cast<LONG>(dos[60] | dos[61] << 8 | dos[62] << 16 | static_cast<DWORD>(dos[63]) << 24);
    if (pe_offset < 0 || SetFilePointer(file.get(), pe_offset, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return false;
    unsigned char pe[6];
    if (!ReadFile(file.get(), pe, sizeof pe, &got, nullptr) || got != sizeof pe || pe[0] != 'P' || pe[1] != 'E' ||
        pe[2] != 0 || pe[3] != 0)
        return false;
    return (pe[4] | pe[5] << 8) == IMAGE_FILE_MACHINE_I386;
}

// Notes why the in-process start of the jvm.dll at `library` gave nothing.
void note_vm_result(CandidateOutcome* outcome, const char* library, DWORD result, const VmFailure& failure)
{
    if (!is_file(library))
        return;  // absent: the place's own note says so
    if (is_32_bit_library(library)) {
        trace("%s is a library for 32-bit Windows", library);
        note_outcome(outcome, IDS_REASON_32_BIT);
        return;
    }
    switch (result) {
    case kVmOptionsRefused:
        // What ends the search says most: it is what the box shows.
        note_vm_failure(outcome, library, failure.result, failure.words, true);
        break;
    case kVmNotCreated: note_vm_failure(outcome, library, failure.result, failure.words, false); break;
    case kMainClassMissing: note_outcome(outcome, IDS_REASON_MAIN_CLASS); break;
    case kNoMainMethod: note_outcome(outcome, IDS_REASON_NO_MAIN_METHOD); break;
    case kMainNotReached: note_outcome(outcome, IDS_REASON_MAIN_NOT_REACHED); break;
    case ERROR_OUTOFMEMORY:
        // No memory for the option records, before the VM.
        note_outcome(outcome, IDS_REASON_OTHER, result, library);
        break;
    default:
        // The loader's codes, and GetProcAddress's for a library without JNI_CreateJavaVM.
        note_outcome(outcome, IDS_REASON_NOT_LOADED, result, library);
        break;
    }
}

// Notes why the external start of `program` gave nothing; a bare name
// that the system did not find is not found.
void note_process_result(CandidateOutcome* outcome, const char* program, bool search_path, DWORD result)
{
    if (search_path ? result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND : !is_file(program))
        note_outcome(outcome, search_path ? IDS_REASON_PROGRAM_NOT_FOUND : IDS_REASON_NO_RUNTIME);
    else if (result == ERROR_FILENAME_EXCED_RANGE)
        note_outcome(outcome, IDS_REASON_COMMAND_TOO_LONG);
    else
        note_outcome(outcome, IDS_REASON_OTHER, result, program);
}

// The in-process start of `library` (Java home `home`, may be null),
// unless its Java version is outside the launcher's bounds; noted in
// *outcome when it started nothing.
DWORD try_library(HostContext* host, const char* library, const char* home, SearchStep* step,
                  CandidateOutcome* outcome)
{
    if (is_file(library) && !java_version_allowed(host, home, library, outcome))
        return kErrorJavaVersion;
    VmFailure failure;
    DWORD result =
        traced(start_vm_in_process(host, library, home, step, &failure), step, "in-process start", library, kNoFile);
    if (*step != SearchStep::kStarted)
        note_vm_result(outcome, library, result, failure);
    return result;
}

// The external start of the full path `program` of the Java home `home`,
// under the same bounds.
DWORD try_program(HostContext* host, const char* program, const char* home, SearchStep* step,
                  CandidateOutcome* outcome)
{
    if (is_file(program) && !java_version_allowed(host, home, program, outcome))
        return kErrorJavaVersion;
    DWORD result = traced(start_java_process(host, program, false, step), step, "external start", program, kNoFile);
    if (!search_ends(*step))
        note_process_result(outcome, program, false, result);
    return result;
}

}  // namespace

DWORD probe_java_directory(HostContext* host, char* directory, bool allow_in_process, SearchStep* step,
                           CandidateOutcome* outcome)
{
    if (!is_directory(directory)) {
        trace_result(ERROR_FILE_NOT_FOUND, "directory %s is not a directory", directory);
        note_outcome(outcome, IDS_REASON_NO_FOLDER);
        return ERROR_FILE_NOT_FOUND;
    }
    trace("directory %s, in-process starts %s", directory, allow_in_process ? "allowed" : "not allowed");
    size_t length = strlen(directory);
    // Room for the home, a backslash and the longest name below it.
    size_t size = length + 1 + kLongestName;
    unique_malloc<char> work(static_cast<char*>(malloc(size)));
    if (!work) {
        note_outcome(outcome, IDS_REASON_OTHER, ERROR_OUTOFMEMORY);
        return ERROR_OUTOFMEMORY;
    }
    // The home is named without its closing separator from here on (a
    // root alone, \ or /, keeps it: it is all the home has).
    if (length > 1 && (directory[length - 1] == '\\' || directory[length - 1] == '/'))
        directory[--length] = '\0';
    char* candidate = work.get();
    // The path of `name` in the home (it always fits).
    auto below = [&](const char* name, size_t name_length) {
        join_path(candidate, size, directory, length, name, name_length);
        return candidate;
    };

    if (allow_in_process) {
        DWORD result = try_library(host, below(kClientLibrary, sizeof kClientLibrary - 1), directory, step, outcome);
        if (search_ends(*step))
            return result;
        result = try_library(host, below(kServerLibrary, sizeof kServerLibrary - 1), directory, step, outcome);
        if (search_ends(*step))
            return result;
    }
    // A development kit keeps its runtime in jre\; never below a jre.
    constexpr size_t kJreEndingLength = sizeof kJreEnding - 1;
    if (length >= kJreEndingLength && _stricmp(directory + length - kJreEndingLength, kJreEnding) != 0) {
        below(kJreDirectory, sizeof kJreDirectory - 1);
        DWORD result = traced(probe_java_directory(host, candidate, allow_in_process, step, outcome), step,
                              "directory", candidate, kNoRuntimeInside);
        if (search_ends(*step))
            return result;
    }
    DWORD result = try_program(host, below(kJavawProgram, sizeof kJavawProgram - 1), directory, step, outcome);
    if (search_ends(*step))
        return result;
    return try_program(host, below(kJavaProgram, sizeof kJavaProgram - 1), directory, step, outcome);
}

DWORD probe_search_path(HostContext* host, const char* program, SearchStep* step, CandidateOutcome* outcome)
{
    // The program the external start will find, and its home above bin\,
    // for the version bounds.
    if (host->java_minimum != 0 || host->java_maximum != 0) {
        char found[MAX_PATH + 1];
        DWORD length = SearchPathA(nullptr, program, nullptr, MAX_PATH + 1, found, nullptr);
        if (length > 0 && length <= MAX_PATH) {
            char home[MAX_PATH + 1];
            memcpy(home, found, length + 1);
            home[file_name_part(home) - home] = '\0';
            size_t home_length = strlen(home);
            static const char kBin[] = "\\bin\\";
            constexpr size_t kBinLength = sizeof kBin - 1;
            bool in_bin = home_length > kBinLength && _stricmp(home + home_length - kBinLength, kBin) == 0;
            if (in_bin)
                home[home_length - kBinLength] = '\0';
            if (!java_version_allowed(host, in_bin ? home : nullptr, found, outcome))
                return kErrorJavaVersion;
        }
    }
    DWORD result = start_java_process(host, program, true, step);
    if (!search_ends(*step))
        note_process_result(outcome, program, true, result);
    return result;
}

DWORD probe_environment_variable(HostContext* host, const char* variable, SearchStep* step,
                                 CandidateOutcome* outcome)
{
    char value[MAX_PATH + 1];
    DWORD length = exact_environment_variable(variable, value, MAX_PATH + 1);
    if (length == 0) {
        DWORD error = GetLastError();
        if (error == ERROR_NO_UNICODE_TRANSLATION) {
            trace_result(error, "%s cannot be written in the ANSI code page (%u)", variable, GetACP());
            note_outcome(outcome, IDS_REASON_OTHER, error);
        } else {
            trace_result(error, "%s is unset or empty", variable);
            note_outcome(outcome, IDS_REASON_NOT_SET);
        }
        return error;
    }
    if (length > MAX_PATH) {
        trace_result(kErrorDoesNotFit, "%s is longer than %d bytes", variable, MAX_PATH);
        note_outcome(outcome, IDS_REASON_PATH_TOO_LONG);
        return kErrorDoesNotFit;
    }
    trace("%s is %s", variable, value);
    note_place(outcome, value);
    return probe_java_directory(host, value, true, step, outcome);
}

DWORD query_registry_string(HKEY key, const char* name, char** out_text)
{
    // Read in UTF-16 and converted exactly: the ANSI read would hand on
    // look-alikes of the characters the code page lacks. A failed
    // allocation gives ERROR_NOT_ENOUGH_MEMORY, not ERROR_OUTOFMEMORY: the
    // documented code for this case is 8.
    unique_malloc<wchar_t> wide_name(ansi_to_wide(name));
    if (!wide_name)
        return ERROR_NOT_ENOUGH_MEMORY;
    DWORD type = 0, size = 0;
    LSTATUS status = RegQueryValueExW(key, wide_name.get(), nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS)
        return static_cast<DWORD>(status);
    if (type != REG_SZ || size < sizeof(wchar_t))
        return ERROR_FILE_NOT_FOUND;
    unique_malloc<wchar_t> text(static_cast<wchar_t*>(malloc(size + sizeof(wchar_t))));
    if (!text)
        return ERROR_NOT_ENOUGH_MEMORY;
    status = RegQueryValueExW(key, wide_name.get(), nullptr, &type, reinterpret_cast<BYTE*>(text.get()), &size);
    if (status != ERROR_SUCCESS)
        return static_cast<DWORD>(status);
    if (type != REG_SZ || size < sizeof(wchar_t))
        return ERROR_FILE_NOT_FOUND;
    // The data need not end in a NUL of its own.
    text.get()[size / sizeof(wchar_t)] = L'\0';
    if (text.get()[0] == L'\0')
        return ERROR_FILE_NOT_FOUND;
    char* ansi = wide_to_ansi(text.get());
    if (ansi == nullptr)
        return GetLastError() == ERROR_NO_UNICODE_TRANSLATION ? ERROR_NO_UNICODE_TRANSLATION
                                                              : ERROR_NOT_ENOUGH_MEMORY;
    *out_text = ansi;
    return 0;
}

// Notes a registration that could not be read: a missing key or value
// means none is registered.
void note_registry_failure(CandidateOutcome* outcome, DWORD error)
{
    if (error == ERROR_FILE_NOT_FOUND)
        note_outcome(outcome, IDS_REASON_NOT_REGISTERED);
    else
        note_outcome(outcome, IDS_REASON_OTHER, error);
}

DWORD probe_registry_hive(HostContext* host, HKEY root, SearchStep* step, CandidateOutcome* outcome)
{
    unique_hkey key;
    LSTATUS status = RegOpenKeyExA(root, kRegistrationKey, 0, KEY_QUERY_VALUE, key.put());
    if (status != ERROR_SUCCESS) {
        trace_result(static_cast<DWORD>(status), "registry key %s not opened%s", kRegistrationKey,
                     status == ERROR_FILE_NOT_FOUND ? ", so no Java runtime is registered there" : "");
        note_registry_failure(outcome, static_cast<DWORD>(status));
        return static_cast<DWORD>(status);
    }
    char* version_text = nullptr;
    if (DWORD error = query_registry_string(key.get(), "CurrentVersion", &version_text)) {
        trace_result(error, "registry value CurrentVersion not read");
        note_registry_failure(outcome, error);
        return error;
    }
    unique_malloc<char> version(version_text);
    trace("registry value CurrentVersion is %s", version.get());
    unique_hkey subkey;
    status = RegOpenKeyExA(key.get(), version.get(), 0, KEY_QUERY_VALUE, subkey.put());
    version.reset();
    if (status != ERROR_SUCCESS) {
        trace_result(static_cast<DWORD>(status), "registry key of that version not opened");
        note_registry_failure(outcome, static_cast<DWORD>(status));
        return static_cast<DWORD>(status);
    }
    char* library_text = nullptr;
    char* home_text = nullptr;
    if (query_registry_string(subkey.get(), "RuntimeLib", &library_text) != 0)
        library_text = nullptr;
    if (query_registry_string(subkey.get(), "JavaHome", &home_text) != 0)
        home_text = nullptr;
    unique_malloc<char> library(library_text), home(home_text);
    subkey.reset();
    key.reset();
    trace("registry values RuntimeLib %s, JavaHome %s", library ? library.get() : "(none)",
          home ? home.get() : "(none)");

    // The line names the registered home, or the library when it is alone.
    note_place(outcome, home ? home.get() : library.get());

    if (library) {
        DWORD result = try_library(host, library.get(), home.get(), step, outcome);
        if (!search_ends(*step) && !is_file(library.get()))
            note_outcome(outcome, IDS_REASON_NO_JVM_DLL);
        if (!home)
            return result;
        if (search_ends(*step))
            return result;
        return probe_java_directory(host, home.get(), false, step, outcome);
    }
    if (!home || search_ends(*step)) {
        note_outcome(outcome, IDS_REASON_NOT_REGISTERED);
        return 0;
    }
    return probe_java_directory(host, home.get(), true, step, outcome);
}
