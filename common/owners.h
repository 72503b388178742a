// Small owner types: one template, unique_any, and per kind of resource a
// traits type that names its empty value and its release. Each owner
// releases what it holds on every path, and the release never disturbs
// GetLastError(). The two handle owners differ in the value that means
// "none", as the functions that fill them use it: unique_handle NULL,
// unique_hfile INVALID_HANDLE_VALUE.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <utility>

// Owns one value of Traits::type; Traits names its empty value and its release.
template <typename Traits>
class unique_any {
public:
    using type = typename Traits::type;

    unique_any() = default;
    explicit unique_any(type value) : value_(value) {}
    unique_any(const unique_any&) = delete;
    unique_any& operator=(const unique_any&) = delete;
    unique_any(unique_any&& other) noexcept : value_(other.release()) {}
    unique_any& operator=(unique_any&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    ~unique_any() { reset(); }

    type get() const { return value_; }
    bool valid() const { return value_ != Traits::empty(); }
    explicit operator bool() const { return valid(); }
    // Hands ownership on; the owner is empty afterwards.
    type release() { return std::exchange(value_, Traits::empty()); }
    void reset(type value = Traits::empty())
    {
        type old = std::exchange(value_, value);
        if (old != Traits::empty()) {
            DWORD error = GetLastError();
            Traits::close(old);
            SetLastError(error);
        }
    }
    // For out-parameters of the system; empties the owner first.
    type* put()
    {
        reset();
        return &value_;
    }

private:
    type value_ = Traits::empty();
};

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
struct MallocTraits {  // strings of ansi_to_wide, wide_to_ansi and the like
    using type = T*;
    static type empty() { return nullptr; }
    static void close(type value) { free(value); }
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
// Both take the type pointed to: unique_malloc<char> and unique_hlocal<char>
// hold a char*, unique_hlocal<wchar_t*> CommandLineToArgvW's wchar_t**.
template <typename T>
using unique_malloc = unique_any<MallocTraits<T>>;
template <typename T>
using unique_hlocal = unique_any<LocalTraits<T>>;
using unique_hmodule = unique_any<ModuleTraits>;
using unique_hkey = unique_any<RegistryKeyTraits>;
