/*
 * Makes the wide texts of the launcher's message boxes from string resources and system errors,
 * shows them, and extends them piece by piece. A resource's format is scanned before use, because
 * FormatMessageW takes wide string inserts while callers may pass ANSI ones. A box whose text or
 * caption cannot be made is not shown, and the result is then 0, as when MessageBoxW itself fails.
 */
#include "message_boxes.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "message_text.h"
#include "owners.h"
#include "string_convert.h"

namespace {

// The most inserts a text of the launcher takes.
constexpr int kMostInserts = 16;

// Whether insert `number` of `format` is a string (%n, %n!s!, %n!-20s!),
// for each number the format uses, into `strings` (bit n - 1); false for
// a format FormatMessage would refuse or one with more inserts.
bool string_inserts(const wchar_t* format, DWORD* strings, DWORD* used)
{
    *strings = *used = 0;
    for (const wchar_t* at = format; *at != L'\0'; ++at) {
        if (*at != L'%')
            continue;
        // Steps onto the character after the percent sign; if that is the terminating NUL, the
        // format is refused below before the loop can run past it.
        int number = *++at - L'0';
        if (number < 1 || number > 9) {
            if (*at == L'\0')
                return false;
            continue;  // an escape: %%, %n, %0, ...
        }
        // At most two digits belong to a number: "%12" gives 1 * 10 + 2 = 12.
        if (at[1] >= L'0' && at[1] <= L'9')
            number = number * 10 + (*++at - L'0');
        // Besides refusing the format, this keeps the shifts below and the caller's array indices
        // in range.
        if (number > kMostInserts)
            return false;
        bool is_string = true;
        if (at[1] == L'!') {
            const wchar_t* close = at + 2;
            while (*close != L'\0' && *close != L'!')
                ++close;
            if (*close == L'\0')
                return false;
            // The last character before the closing mark decides: "!-20s!" is a string, "!u!" is
            // not.
            is_string = close[-1] == L's';
            at = close;
        }
        *used |= 1u << (number - 1);
        if (is_string)
            *strings |= 1u << (number - 1);
    }
    return true;
}

}  // namespace

// Bit n - 1 of wide_inserts marks insert n as wide already. The text returned comes from
// FormatMessageW's own allocation, so it is freed with LocalFree, not free().
wchar_t* format_resource_text(UINT string_id, const DWORD_PTR* inserts, DWORD wide_inserts)
{
    wchar_t format[kStringResourceChars];
    DWORD strings = 0, used = 0;
    if (!load_string_resource(string_id, format))
        return nullptr;
    if (!string_inserts(format, &strings, &used) || (used != 0 && inserts == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Each ANSI string insert converted once, whatever number of times the
    // text uses it.
    DWORD_PTR arguments[kMostInserts] = {};
    unique_malloc<wchar_t> converted[kMostInserts];
    for (int i = 0; i < kMostInserts; ++i) {
        // Numbers the format skips are never read from the caller's array: with "%1 %3",
        // inserts[1] is left alone.
        if ((used & 1u << i) == 0)
            continue;
        arguments[i] = inserts[i];
        // With strings 101 and wide_inserts 100 in binary, insert 1 is converted and insert 3 is
        // passed on as it is.
        if ((strings & ~wide_inserts & 1u << i) == 0)
            continue;
        converted[i].reset(ansi_to_wide(reinterpret_cast<const char*>(inserts[i])));
        if (!converted[i])
            return nullptr;
        // The argument only borrows the pointer, so the converted texts must live until
        // FormatMessageW has returned.
        arguments[i] = reinterpret_cast<DWORD_PTR>(converted[i].get());
    }
    wchar_t* text = nullptr;
    // With the allocating flag the buffer parameter takes the address of the pointer, hence the
    // cast. A text of no characters also gives 0 and so counts as a failure.
    if (FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       format, 0, 0, reinterpret_cast<LPWSTR>(&text), 0, reinterpret_cast<va_list*>(arguments)) == 0)
        return nullptr;
    return text;
}

int show_message(const wchar_t* text, const char* title, UINT style)
{
    unique_malloc<wchar_t> caption(ansi_to_wide(title));
    if (!caption)
        return 0;
    return MessageBoxW(nullptr, text, caption.get(), style);
}

int show_resource_message(UINT string_id, const DWORD_PTR* inserts, const char* title, UINT style)
{
    unique_hlocal<wchar_t> message(format_resource_text(string_id, inserts));
    if (!message)
        return 0;
    return show_message(message.get(), title, style);
}

int show_system_message(DWORD error, const char* title, UINT style)
{
    unique_hlocal<wchar_t> text;
    if (!system_text(error, nullptr, &text))
        return 0;
    return show_message(text.get(), title, style);
}

// With no text to extend, or no memory, nothing is appended and the owner keeps what it had.
// Neither the separator nor the piece may point into the text, since realloc can move it.
void append_text(unique_malloc<wchar_t>* text, const wchar_t* separator, const wchar_t* piece)
{
    if (!*text)
        return;
    size_t length = wcslen(text->get()), separator_length = wcslen(separator), piece_length = wcslen(piece);
    wchar_t* longer = static_cast<wchar_t*>(
        realloc(text->get(), (length + separator_length + piece_length + 1) * sizeof(wchar_t)));
    if (longer == nullptr)
        return;
    // realloc freed the old block or kept it: the owner takes the new one.
    text->release();
    wmemcpy(longer + length, separator, separator_length);
    // The extra character is the piece's NUL, which ends the joined text.
    wmemcpy(longer + length + separator_length, piece, piece_length + 1);
    text->reset(longer);
}

// Takes over the piece, which is freed on return whether or not it was appended; a null piece adds
// nothing, not even the separator.
void append_piece(unique_malloc<wchar_t>* text, const wchar_t* separator, wchar_t* piece)
{
    unique_hlocal<wchar_t> owner(piece);
    if (owner)
        append_text(text, separator, owner.get());
}
