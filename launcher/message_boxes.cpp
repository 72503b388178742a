#include "message_boxes.h"

#include <stdlib.h>
#include <string.h>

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

void append_text(unique_malloc<char>* text, const char* separator, const char* piece)
{
    if (!*text)
        return;
    size_t length = strlen(text->get()), separator_length = strlen(separator), piece_length = strlen(piece);
    char* longer = static_cast<char*>(realloc(text->get(), length + separator_length + piece_length + 1));
    if (longer == nullptr)
        return;
    // realloc freed the old block or kept it: the owner takes the new one.
    text->release();
    memcpy(longer + length, separator, separator_length);
    memcpy(longer + length + separator_length, piece, piece_length + 1);
    text->reset(longer);
}

void append_piece(unique_malloc<char>* text, const char* separator, char* piece)
{
    unique_hlocal<char> owner(piece);
    if (owner)
        append_text(text, separator, owner.get());
}
