// The system's text for a code as the trace writes it: ANSI, one line.
#include <string.h>

#include "message_text.h"

DWORD system_text_line(DWORD code, unique_hlocal<char>* text)
{
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, LANG_USER_DEFAULT, reinterpret_cast<LPSTR>(text->put()), 0, nullptr) == 0)
        return 0;
    DWORD length = static_cast<DWORD>(strlen(text->get()));
    while (length > 0 && (text->get()[length - 1] == '\n' || text->get()[length - 1] == '\r' ||
                          text->get()[length - 1] == ' '))
        text->get()[--length] = '\0';
    return length;
}
