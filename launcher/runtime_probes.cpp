// Probes of candidate Java runtime locations: a directory, an environment
// variable, a registry hive. Each tries the ways to start the application
// there in a fixed order and stops at the first that starts it.
#include <stdlib.h>
#include <string.h>

#include "exact_ansi.h"
#include "java_start.h"
#include "file_attributes.h"
#include "owners.h"
#include "string_convert.h"
#include "trace.h"

namespace {

bool done(DWORD result, const int* still_searching)
{
    return result == 0 && *still_searching == 0;
}

// The result of trying `what` at `path`, traced, and passed on unchanged.
DWORD traced(DWORD result, const int* still_searching, const char* what, const char* path)
{
    if (done(result, still_searching))
        trace("%s %s: the application was started", what, path);
    else
        trace_result(result, "%s %s, nothing started", what, path);
    return result;
}

const char kRegistrationKey[] = "Software\\JavaSoft\\Java Runtime Environment";

}  // namespace

DWORD probe_java_directory(char* directory, bool allow_in_process, int* still_searching)
{
    if (!is_directory(directory)) {
        trace_result(ERROR_FILE_NOT_FOUND, "directory %s is not a directory", directory);
        return ERROR_FILE_NOT_FOUND;
    }
    trace("directory %s, in-process starts %s", directory, allow_in_process ? "allowed" : "not allowed");
    size_t length = strlen(directory);
    // Room for the longest suffix, "\bin\client\jvm.dll", and the NUL.
    unique_malloc<char> work(static_cast<char*>(malloc(length + 20)));
    if (!work)
        return ERROR_OUTOFMEMORY;
    if (length > 0 && (directory[length - 1] == '\\' || directory[length - 1] == '/'))
        directory[--length] = '\0';
    char* candidate = work.get();
    memcpy(candidate, directory, length + 1);
    char* suffix = candidate + length;

    if (allow_in_process) {
        memcpy(suffix, "\\bin\\client\\jvm.dll", 20);
        if (done(traced(start_vm_in_process(candidate, directory, still_searching), still_searching,
                        "in-process start", candidate),
                 still_searching))
            return 0;
        memcpy(suffix, "\\bin\\server\\jvm.dll", 20);
        if (done(traced(start_vm_in_process(candidate, directory, still_searching), still_searching,
                        "in-process start", candidate),
                 still_searching))
            return 0;
    }
    // A development kit keeps its runtime in jre\; never below a jre.
    if (length > 3 && _stricmp(directory + length - 4, "\\jre") != 0) {
        memcpy(suffix, "\\jre", 5);
        if (done(traced(probe_java_directory(candidate, allow_in_process, still_searching), still_searching,
                        "directory", candidate),
                 still_searching))
            return 0;
    }
    memcpy(suffix, "\\bin\\javaw.exe", 15);
    if (done(traced(start_java_process(candidate, false, still_searching), still_searching, "external start",
                    candidate),
             still_searching))
        return 0;
    memcpy(suffix, "\\bin\\java.exe", 14);
    return traced(start_java_process(candidate, false, still_searching), still_searching, "external start",
                  candidate);
}

DWORD probe_environment_variable(const char* variable, int* still_searching)
{
    char value[MAX_PATH + 1];
    DWORD length = exact_environment_variable(variable, value, MAX_PATH + 1);
    if (length == 0) {
        DWORD error = GetLastError();
        if (error == ERROR_NO_UNICODE_TRANSLATION)
            trace_result(error, "%s cannot be written in the ANSI code page (%u)", variable, GetACP());
        else
            trace_result(error, "%s is unset or empty", variable);
        return error;
    }
    if (length > MAX_PATH) {
        trace_result(ERROR_NOT_ENOUGH_MEMORY, "%s is longer than %d bytes", variable, MAX_PATH);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    trace("%s is %s", variable, value);
    return probe_java_directory(value, true, still_searching);
}

DWORD query_registry_string(HKEY key, const char* name, char** out_text)
{
    // Read in UTF-16 and converted exactly: the ANSI read would hand on
    // look-alikes of the characters the code page lacks.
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

DWORD probe_registry_hive(HKEY root, int* still_searching)
{
    unique_hkey key;
    LSTATUS status = RegOpenKeyExA(root, kRegistrationKey, 0, KEY_QUERY_VALUE, key.put());
    if (status != ERROR_SUCCESS) {
        trace_result(static_cast<DWORD>(status), "registry key %s not opened", kRegistrationKey);
        return static_cast<DWORD>(status);
    }
    char* version_text = nullptr;
    if (DWORD error = query_registry_string(key.get(), "CurrentVersion", &version_text)) {
        trace_result(error, "registry value CurrentVersion not read");
        return error;
    }
    unique_malloc<char> version(version_text);
    trace("registry value CurrentVersion is %s", version.get());
    unique_hkey subkey;
    status = RegOpenKeyExA(key.get(), version.get(), 0, KEY_QUERY_VALUE, subkey.put());
    version.reset();
    if (status != ERROR_SUCCESS) {
        trace_result(static_cast<DWORD>(status), "registry key of that version not opened");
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

    if (library) {
        DWORD result = traced(start_vm_in_process(library.get(), home.get(), still_searching), still_searching,
                              "in-process start", library.get());
        if (!home)
            return result;
        if (done(result, still_searching))
            return 0;
        return probe_java_directory(home.get(), false, still_searching);
    }
    if (!home || *still_searching == 0)
        return 0;
    return probe_java_directory(home.get(), true, still_searching);
}
