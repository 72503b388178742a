#include "transform_paths.h"

#include <stdlib.h>
#include <string.h>

#include "path_join.h"

namespace {

const wchar_t kName[] = L"TRANSFORMS=";
constexpr size_t kNameLength = sizeof kName / sizeof kName[0] - 1;

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Whether an entry stays as written: empty, embedded or secure, a full,
// rooted or drive path, or holding a quote.
bool kept_as_written(const wchar_t* entry, size_t length)
{
    if (length == 0 || entry[0] == L':' || entry[0] == L'@' || entry[0] == L'|' || entry[0] == L'\\' ||
        entry[0] == L'/')
        return true;
    if (length >= 2 && entry[1] == L':')
        return true;
    return wmemchr(entry, L'"', length) != nullptr;
}

// Text grown piece by piece, with room reserved up front.
struct Output {
    wchar_t* text;
    size_t length;
    void add(const wchar_t* piece, size_t count)
    {
        wmemcpy(text + length, piece, count);
        length += count;
    }
};

// The value of the argument at `start` when it is a TRANSFORMS property:
// its span in *value_start and *value_end (without quotes), and whether it
// stands within quotes. False for any other argument.
bool transforms_value(const wchar_t* start, const wchar_t** value_start, const wchar_t** value_end, bool* quoted)
{
    const wchar_t* at = start;
    bool argument_quoted = *at == L'"';
    if (argument_quoted)
        ++at;
    if (wcsncmp(at, kName, kNameLength) != 0)
        return false;
    at += kNameLength;
    *quoted = argument_quoted || *at == L'"';
    if (!argument_quoted && *at == L'"')
        ++at;
    *value_start = at;
    // Up to the closing quote (a doubled one is part of the value), or to
    // white space for a bare value.
    while (*at != L'\0') {
        if (*quoted && *at == L'"') {
            if (at[1] != L'"')
                break;
            at += 2;
            continue;
        }
        if (!*quoted && is_blank(*at))
            break;
        ++at;
    }
    *value_end = at;
    return true;
}

}  // namespace

bool absolute_transform_paths(const wchar_t* properties, const wchar_t* directory, const TransformCheck& check,
                              wchar_t** result)
{
    *result = nullptr;
    size_t directory_length = wcslen(directory);
    size_t prefix = directory_length + (separator_needed(directory, directory_length) ? 1 : 0);
    // Room for every entry made absolute and every value quoted.
    size_t entries = 1;
    for (const wchar_t* p = properties; *p != L'\0'; ++p)
        entries += *p == L';' || is_blank(*p) ? 1 : 0;
    size_t total = wcslen(properties);
    if (entries > (((size_t)-1) / sizeof(wchar_t) - total - 1) / (prefix + 2))
        return false;
    Output out{static_cast<wchar_t*>(malloc((total + entries * (prefix + 2) + 1) * sizeof(wchar_t))), 0};
    if (out.text == nullptr)
        return false;
    wchar_t path[kTransformPathLimit + 1];
    bool changed = false;
    const wchar_t* at = properties;
    while (*at != L'\0') {
        const wchar_t* start = at;
        while (is_blank(*at))
            ++at;
        out.add(start, static_cast<size_t>(at - start));
        const wchar_t *value_start = nullptr, *value_end = nullptr;
        bool quoted = false;
        if (*at != L'\0' && transforms_value(at, &value_start, &value_end, &quoted)) {
            size_t value_at = out.length + static_cast<size_t>(value_start - at);
            out.add(at, static_cast<size_t>(value_start - at));
            bool value_changed = false, gained_blank = false;
            for (const wchar_t* entry = value_start; entry <= value_end;) {
                const wchar_t* entry_end = entry;
                while (entry_end < value_end && *entry_end != L';')
                    ++entry_end;
                size_t length = static_cast<size_t>(entry_end - entry);
                bool relative = !kept_as_written(entry, length);
                bool made = relative &&
                            join_path(path, kTransformPathLimit + 1, directory, directory_length, entry, length) &&
                            check.is_file(path, check.context);
                if (check.note != nullptr && relative)
                    check.note(entry, length, made ? path : nullptr, check.context);
                if (made) {
                    out.add(path, prefix + length);
                    gained_blank = gained_blank || wcspbrk(path, L" \t") != nullptr;
                    value_changed = true;
                } else {
                    out.add(entry, length);
                }
                if (entry_end < value_end)
                    out.add(L";", 1);
                entry = entry_end + 1;
            }
            if (value_changed && !quoted && gained_blank) {
                // The value in quotes, as msiexec reads a value with blanks.
                size_t value_length = out.length - value_at;
                wmemmove(out.text + value_at + 1, out.text + value_at, value_length);
                out.text[value_at] = L'"';
                out.length += 1;
                out.add(L"\"", 1);
            }
            changed = changed || value_changed;
            at = value_end;
            if (quoted && *at == L'"')
                out.add(at++, 1);
        }
        // The rest of the argument as it is, quotes and all.
        start = at;
        bool in_quotes = false;
        while (*at != L'\0' && (in_quotes || !is_blank(*at))) {
            if (*at == L'"')
                in_quotes = !in_quotes;
            ++at;
        }
        out.add(start, static_cast<size_t>(at - start));
    }
    out.text[out.length] = L'\0';
    if (!changed) {
        free(out.text);
        return true;
    }
    *result = out.text;
    return true;
}
