#include "message_text.h"

#include <stdlib.h>
#include <wchar.h>

#include "string_convert.h"

namespace {

// FormatMessage's most inserts, which a system text may use.
constexpr int kMostSystemInserts = 99;

// The entries of the resource directory at `offset` from the root, and
// their count.
const IMAGE_RESOURCE_DIRECTORY_ENTRY* directory_entries(const BYTE* root, DWORD offset, DWORD* count)
{
    const auto* directory = reinterpret_cast<const IMAGE_RESOURCE_DIRECTORY*>(root + offset);
    *count = directory->NumberOfNamedEntries + directory->NumberOfIdEntries;
    return reinterpret_cast<const IMAGE_RESOURCE_DIRECTORY_ENTRY*>(directory + 1);
}

// The entry of id `id` among `count` entries, or null.
const IMAGE_RESOURCE_DIRECTORY_ENTRY* entry_of(const IMAGE_RESOURCE_DIRECTORY_ENTRY* entries, DWORD count, WORD id)
{
    for (DWORD i = 0; i < count; ++i)
        if (!entries[i].NameIsString && entries[i].Id == id && entries[i].DataIsDirectory)
            return &entries[i];
    return nullptr;
}

// The language of the running program's string table block `block` that
// holds `data`, read from the resource directory of its image (three
// levels: type, name, language); 0 when none does.
LANGID table_language_of(WORD block, const void* data)
{
    const BYTE* base = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const BYTE* root = base + nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE].VirtualAddress;
    DWORD count = 0;
    const IMAGE_RESOURCE_DIRECTORY_ENTRY* entry = directory_entries(root, 0, &count);
    entry = entry_of(entry, count, 6 /* RT_STRING */);
    if (entry != nullptr)
        entry = entry_of(directory_entries(root, entry->OffsetToDirectory, &count), count, block);
    if (entry == nullptr)
        return 0;
    const IMAGE_RESOURCE_DIRECTORY_ENTRY* language = directory_entries(root, entry->OffsetToDirectory, &count);
    for (DWORD i = 0; i < count; ++i) {
        const auto* item = reinterpret_cast<const IMAGE_RESOURCE_DATA_ENTRY*>(root + language[i].OffsetToData);
        const BYTE* start = base + item->OffsetToData;
        if (data >= start && data < start + item->Size)
            return language[i].Id;
    }
    return 0;
}

}  // namespace

LANGID text_language()
{
    // Without a buffer size LoadStringW points into the table the system's
    // resource loader chose for the user, which tells its language. Both
    // programs have entry 2, in every table.
    static LANGID language = 0;
    const wchar_t* found = nullptr;
    if (language == 0 && LoadStringW(GetModuleHandleW(nullptr), 2, reinterpret_cast<LPWSTR>(&found), 0) > 0)
        language = table_language_of(1, found);
    return language;
}

bool load_string_resource(UINT id, wchar_t (&text)[kStringResourceChars])
{
    return LoadStringW(GetModuleHandleW(nullptr), id, text, kStringResourceChars) > 0;
}

bool format_string_resource(UINT id, const DWORD_PTR* inserts, unique_hlocal<wchar_t>* text)
{
    wchar_t format[kStringResourceChars];
    return load_string_resource(id, format) &&
           FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                          format, 0, 0, reinterpret_cast<LPWSTR>(text->put()), 0,
                          reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(inserts))) != 0;
}

bool system_text(DWORD code, const char* file, unique_hlocal<wchar_t>* text)
{
    unique_malloc<wchar_t> named(file != nullptr ? ansi_to_wide(file) : nullptr);
    static const wchar_t kUnnamed[] = L"\u2026";
    DWORD_PTR arguments[kMostSystemInserts];
    for (DWORD_PTR& argument : arguments)
        argument = reinterpret_cast<DWORD_PTR>(kUnnamed);
    if (named)
        arguments[0] = reinterpret_cast<DWORD_PTR>(named.get());
    // In the language of the program's texts, so that a box reads in one;
    // where the system has no text in it, the system's own choice (0).
    for (LANGID language : {text_language(), LANGID{0}}) {
        if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                           nullptr, code, language, reinterpret_cast<LPWSTR>(text->put()), 0,
                           reinterpret_cast<va_list*>(arguments)) != 0)
            return true;
    }
    return false;
}
