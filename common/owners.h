// Small owner types: each releases what it holds on every path, and the
// release never disturbs GetLastError(). Handle owners are named by the
// value that means "none", as the functions that fill them use it.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <utility>

// Owns one value of Traits::type; Traits names its empty value and its release.
template <typename Traits>
class UniqueAny {
public:
    using type = typename Traits::type;

    UniqueAny() = default;
    explicit UniqueAny(type value) : value_(value) {}
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    UniqueAny(UniqueAny&& other) noexcept : value_(other.release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    ~UniqueAny() { reset(); }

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
    using type = T;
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

using UniqueHandle = UniqueAny<HandleTraits>;
using UniqueFile = UniqueAny<FileTraits>;
template <typename T>
using UniqueMalloc = UniqueAny<MallocTraits<T>>;
template <typename T>
using UniqueLocal = UniqueAny<LocalTraits<T>>;
using UniqueModule = UniqueAny<ModuleTraits>;
using UniqueKey = UniqueAny<RegistryKeyTraits>;
