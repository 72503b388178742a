#include "string_convert.h"

#include <cstdlib>

namespace {

// The flags and default-character report of an exact conversion into the
// ANSI code page. UTF-8 takes no best-fit flag and no report (the system
// refuses them), and writes every character; lone surrogates fail there.
struct ExactFlags {
    DWORD flags;
    BOOL* used_default;
};

ExactFlags exact_flags(BOOL* used_default)
{
    if (GetACP() == CP_UTF8)
        return {WC_ERR_INVALID_CHARS, nullptr};
    return {WC_NO_BEST_FIT_CHARS, used_default};
}

// The bytes of the exact conversion of `length` units (-1: up to and with
// the NUL) into `out` of `size` bytes (0: only measured); 0 on failure.
int convert_exactly(const wchar_t* text, int length, char* out, int size)
{
    BOOL used_default = FALSE;
    ExactFlags exact = exact_flags(&used_default);
    int bytes = WideCharToMultiByte(CP_ACP, exact.flags, text, length, out, size, nullptr, exact.used_default);
    if (bytes <= 0)
        return 0;
    if (used_default) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    return bytes;
}

}  // namespace

wchar_t* ansi_to_wide(const char* text)
{
    // With -1 the length counts the terminator, so the result is terminated.
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0)
        return nullptr;
    wchar_t* wide = static_cast<wchar_t*>(malloc(sizeof(wchar_t) * static_cast<size_t>(length)));
    if (wide == nullptr) {
        SetLastError(ERROR_OUTOFMEMORY);
        return nullptr;
    }
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, length) != length) {
        DWORD error = GetLastError();
        free(wide);
        SetLastError(error);
        return nullptr;
    }
    return wide;
}

char* wide_to_ansi(const wchar_t* text)
{
    int length = convert_exactly(text, -1, nullptr, 0);
    if (length <= 0)
        return nullptr;
    char* ansi = static_cast<char*>(malloc(static_cast<size_t>(length)));
    if (ansi == nullptr) {
        SetLastError(ERROR_OUTOFMEMORY);
        return nullptr;
    }
    if (convert_exactly(text, -1, ansi, length) != length) {
        DWORD error = GetLastError();
        free(ansi);
        SetLastError(error);
        return nullptr;
    }
    return ansi;
}

DWORD wide_to_ansi_buffer(const wchar_t* text, size_t length, char* buffer, DWORD size)
{
    if (size > 0)
        buffer[0] = '\0';
    if (length == 0)
        return 0;
    if (length > 0x7fffffff) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0xffffffff;
    }
    int units = static_cast<int>(length);
    int needed = convert_exactly(text, units, nullptr, 0);
    if (needed <= 0)
        return 0;
    if (static_cast<DWORD>(needed) >= size)
        return static_cast<DWORD>(needed) + 1;
    if (convert_exactly(text, units, buffer, static_cast<int>(size)) != needed) {
        buffer[0] = '\0';
        return 0;
    }
    buffer[needed] = '\0';
    return static_cast<DWORD>(needed);
}
