#include "string_convert.h"

#include <cstdlib>

wchar_t* ansi_to_wide(const char* text)
{
    // With -1 the length counts the terminator, so the result is terminated.
    int length = MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0)
        return nullptr;
    wchar_t* wide = static_cast<wchar_t*>(malloc(sizeof(wchar_t) * static_cast<size_t>(length)));
    if (wide == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, wide, length) != length) {
        DWORD error = GetLastError();
        free(wide);
        SetLastError(error);
        return nullptr;
    }
    return wide;
}

char* wide_to_ansi(const wchar_t* text)
{
    int length = WideCharToMultiByte(CP_THREAD_ACP, WC_NO_BEST_FIT_CHARS, text, -1,
                                     nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return nullptr;
    char* ansi = static_cast<char*>(malloc(static_cast<size_t>(length)));
    if (ansi == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (WideCharToMultiByte(CP_THREAD_ACP, WC_NO_BEST_FIT_CHARS, text, -1, ansi, length,
                            nullptr, nullptr) != length) {
        DWORD error = GetLastError();
        free(ansi);
        SetLastError(error);
        return nullptr;
    }
    return ansi;
}
