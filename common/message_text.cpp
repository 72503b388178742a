#include "message_text.h"

#include <string.h>

bool load_string_resource(UINT id, char (&text)[kStringResourceChars])
{
    return LoadStringA(GetModuleHandleA(nullptr), id, text, kStringResourceChars) > 0;
}

bool format_string_resource(UINT id, const DWORD_PTR* inserts, unique_hlocal<char>* text)
{
    char format[kStringResourceChars];
    return load_string_resource(id, format) &&
           FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                          format, 0, LANG_USER_DEFAULT, reinterpret_cast<LPSTR>(text->put()), 0,
                          reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(inserts))) != 0;
}

bool system_text(DWORD code, unique_hlocal<char>* text)
{
    return FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code,
                          LANG_USER_DEFAULT, reinterpret_cast<LPSTR>(text->put()), 0, nullptr) != 0 ||
           FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                          nullptr, code, LANG_USER_DEFAULT, reinterpret_cast<LPSTR>(text->put()), 0, nullptr) != 0;
}

DWORD system_text_line(DWORD code, unique_hlocal<char>* text)
{
    if (!system_text(code, text))
        return 0;
    DWORD length = static_cast<DWORD>(strlen(text->get()));
    while (length > 0 && (text->get()[length - 1] == '\n' || text->get()[length - 1] == '\r' ||
                          text->get()[length - 1] == ' '))
        text->get()[--length] = '\0';
    return length;
}
