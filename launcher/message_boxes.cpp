#include "message_boxes.h"

#include "message_text.h"
#include "owners.h"

char* format_resource_text(UINT string_id, const DWORD_PTR* inserts)
{
    unique_hlocal<char> message;
    if (!format_string_resource(string_id, inserts, &message))
        return nullptr;
    return message.release();
}

int show_resource_message(UINT string_id, const DWORD_PTR* inserts, const char* title, UINT style)
{
    unique_hlocal<char> message(format_resource_text(string_id, inserts));
    if (!message)
        return 0;
    return MessageBoxA(nullptr, message.get(), title, style);
}

int show_system_message(DWORD error, const char* title, UINT style)
{
    unique_hlocal<char> text;
    if (!system_text(error, &text))
        return 0;
    return MessageBoxA(nullptr, text.get(), title, style);
}
