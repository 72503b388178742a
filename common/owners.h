// Small owner types: one template, unique_any, and per kind of resource a
// traits type that names its empty value and its release. Each owner
// releases what it holds on every path, and the release never disturbs
// GetLastError(). The two handle owners differ in the value that means
// "none", as the functions that fill them use it: unique_handle NULL,
// unique_hfile INVALID_HANDLE_VALUE.
#pragma once

#include <windows.h>

#include "unique_resource.h"

// Releases as Traits does, leaving GetLastError() as it was.
template <typename Traits>
struct KeepLastError : Traits {
    static void close(typename Traits::type value)
    {
        DWORD error = GetLastError();
        Traits::close(value);
        SetLastError(error);
    }
};
// Owns one value of Traits::type; Traits names its empty value and its release.
template <typename Traits>
using unique_any = unique_resource<KeepLastError<Traits>>;

struct HandleTraits {  // processes, threads, events, jobs: empty at NULL
    using type = HANDLE;
    static type empty() { return nullptr; }
    static void close(type value) { CloseHandle(value); }
};
struct FileTraits {  // CreateFile and CreateToolhelp32Snapshot results: empty at INVALID_HANDLE_VALUE
    using type = HANDLE;
    static type empty() { return INVALID_HANDLE_VALUE; }
    static void close(type value) { CloseHandle(value); }
};
template <typename T>
struct LocalTraits {  // CommandLineToArgvW, FormatMessageA's allocated buffer
    using type = T*;
    static type empty() { return nullptr; }
    static void close(type value) { LocalFree(reinterpret_cast<HLOCAL>(value)); }
};
struct ModuleTraits {  // LoadLibrary results
    using type = HMODULE;
    static type empty() { return nullptr; }
    static void close(type value) { FreeLibrary(value); }
};
struct RegistryKeyTraits {  // RegOpenKeyEx results
    using type = HKEY;
    static type empty() { return nullptr; }
    static void close(type value) { RegCloseKey(value); }
};

using unique_handle = unique_any<HandleTraits>;
using unique_hfile = unique_any<FileTraits>;
// Takes the type pointed to, as unique_malloc does: unique_hlocal<char>
// holds a char*, unique_hlocal<wchar_t*> CommandLineToArgvW's wchar_t**.
template <typename T>
using unique_hlocal = unique_any<LocalTraits<T>>;
using unique_hmodule = unique_any<ModuleTraits>;
using unique_hkey = unique_any<RegistryKeyTraits>;
