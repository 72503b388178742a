#include "missing_runtime.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "application.h"
#include "message_boxes.h"
#include "message_text.h"
#include "owners.h"
#include "resource.h"
#include "string_convert.h"
#include "trace.h"

namespace {

// How much a reason says: 3 a runtime file that was there but failed, 2 a
// place without a runtime, 1 a place or variable that is missing.
int weight(UINT reason)
{
    switch (reason) {
    case 0: return 0;
    case IDS_REASON_NOT_SET:
    case IDS_REASON_NO_FOLDER:
    case IDS_REASON_NOT_REGISTERED:
    case IDS_REASON_PATH_TOO_LONG:
    case IDS_REASON_NOT_ENTERED:
    case IDS_REASON_PASSED_OVER: return 1;
    case IDS_REASON_NO_RUNTIME:
    case IDS_REASON_NO_JVM_DLL:
    case IDS_REASON_PROGRAM_NOT_FOUND: return 2;
    default: return 3;
    }
}

// The longest path and system text a line shows, in characters.
constexpr size_t kLongestPath = 100;
constexpr size_t kLongestSystemText = 100;

// `text` cut to `longest` characters by leaving out its middle, marked
// "...", so that a path keeps its drive and its last folders. A new text
// (free()), or null without memory or when the text cannot be read.
char* cut_middle(const char* text, size_t longest)
{
    unique_malloc<wchar_t> wide(ansi_to_wide(text));
    if (!wide)
        return nullptr;
    size_t length = wcslen(wide.get());
    if (length <= longest)
        return wide_to_ansi(wide.get());
    static const wchar_t kEllipsis[] = L"...";
    constexpr size_t kEllipsisLength = sizeof kEllipsis / sizeof kEllipsis[0] - 1;
    size_t head = longest / 3, tail = longest - head - kEllipsisLength;
    // Never half a surrogate pair.
    if (head > 0 && IS_HIGH_SURROGATE(wide.get()[head - 1]))
        --head;
    if (IS_LOW_SURROGATE(wide.get()[length - tail]))
        --tail;
    wchar_t* cut = wide.get();
    memmove(cut + head + kEllipsisLength, cut + length - tail, (tail + 1) * sizeof(wchar_t));
    wmemcpy(cut + head, kEllipsis, kEllipsisLength);
    return wide_to_ansi(cut);
}

// The system's text for `code` without its line end, cut to a line's
// width; an empty text when the system has none. Null without memory.
char* system_text(DWORD code)
{
    unique_hlocal<char> text;
    if (system_text_line(code, &text) == 0)
        return static_cast<char*>(calloc(1, 1));
    return cut_middle(text.get(), kLongestSystemText);
}

// The reason of `outcome` as the line words it (LocalFree), or null.
char* reason_text(const CandidateOutcome& outcome)
{
    UINT reason = outcome.reason != 0 ? outcome.reason : IDS_REASON_NO_RUNTIME;
    if (reason == IDS_REASON_PROGRAM_NOT_FOUND) {
        DWORD_PTR inserts[1] = {reinterpret_cast<DWORD_PTR>(outcome.place_name != nullptr ? outcome.place_name
                                                                                          : "java.exe")};
        return format_resource_text(reason, inserts);
    }
    if (reason != IDS_REASON_NOT_LOADED && reason != IDS_REASON_OTHER)
        return format_resource_text(reason, nullptr);
    unique_malloc<char> words(system_text(outcome.code));
    if (!words)
        return nullptr;
    if (reason == IDS_REASON_NOT_LOADED) {
        DWORD_PTR inserts[1] = {reinterpret_cast<DWORD_PTR>(words.get())};
        return format_resource_text(reason, inserts);
    }
    DWORD_PTR inserts[2] = {static_cast<DWORD_PTR>(outcome.code), reinterpret_cast<DWORD_PTR>(words.get())};
    return format_resource_text(reason, inserts);
}

// Line `number` of the box for `outcome` (LocalFree), or null.
char* candidate_line(int number, const CandidateOutcome& outcome)
{
    DWORD_PTR place_inserts[1] = {reinterpret_cast<DWORD_PTR>(outcome.place_name)};
    unique_hlocal<char> place(format_resource_text(outcome.place, place_inserts));
    unique_hlocal<char> reason(reason_text(outcome));
    if (!place || !reason)
        return nullptr;
    if (outcome.path[0] == '\0') {
        DWORD_PTR inserts[3] = {static_cast<DWORD_PTR>(number), reinterpret_cast<DWORD_PTR>(place.get()),
                                reinterpret_cast<DWORD_PTR>(reason.get())};
        return format_resource_text(IDS_SEARCH_LINE, inserts);
    }
    unique_malloc<char> path(cut_middle(outcome.path, kLongestPath));
    if (!path)
        return nullptr;
    DWORD_PTR inserts[4] = {static_cast<DWORD_PTR>(number), reinterpret_cast<DWORD_PTR>(place.get()),
                            reinterpret_cast<DWORD_PTR>(path.get()), reinterpret_cast<DWORD_PTR>(reason.get())};
    return format_resource_text(IDS_SEARCH_LINE_PATH, inserts);
}

// Appends `separator` and `piece` to the text at *text (malloc), taking
// the piece (LocalFree). A piece that is null, or no memory, adds nothing.
void append(unique_malloc<char>* text, const char* separator, char* piece)
{
    unique_hlocal<char> owner(piece);
    if (!owner || !*text)
        return;
    size_t length = strlen(text->get()), separator_length = strlen(separator), piece_length = strlen(piece);
    char* longer = static_cast<char*>(realloc(text->get(), length + separator_length + piece_length + 1));
    if (longer == nullptr)
        return;
    text->release();
    memcpy(longer + length, separator, separator_length);
    memcpy(longer + length + separator_length, piece, piece_length + 1);
    text->reset(longer);
}

}  // namespace

void note_outcome(CandidateOutcome* outcome, UINT reason, DWORD code)
{
    if (weight(reason) <= weight(outcome->reason))
        return;
    outcome->reason = reason;
    outcome->code = code;
}

void note_place(CandidateOutcome* outcome, const char* path)
{
    size_t length = path != nullptr ? strlen(path) : 0;
    if (length > MAX_PATH)
        length = 0;
    memcpy(outcome->path, path != nullptr ? path : "", length);
    outcome->path[length] = '\0';
}

int show_missing_runtime_box(const CandidateOutcome (&outcomes)[kCandidateCount], const char* title)
{
    // The first paragraph as it always was; the box is not shown without it.
    DWORD_PTR inserts[1] = {reinterpret_cast<DWORD_PTR>(kDisplayName)};
    unique_hlocal<char> first(format_resource_text(IDS_MISSING_RUNTIME, inserts));
    if (!first)
        return 0;
    unique_malloc<char> text(static_cast<char*>(malloc(strlen(first.get()) + 1)));
    if (!text)
        return MessageBoxA(nullptr, first.get(), title, MB_ICONERROR);
    memcpy(text.get(), first.get(), strlen(first.get()) + 1);

    // The rest as far as it can be formed: a line that cannot is left out.
    append(&text, "\r\n\r\n", format_resource_text(IDS_SEARCH_HEADING, nullptr));
    for (int i = 0; i < kCandidateCount; ++i)
        append(&text, "\r\n", candidate_line(i + 1, outcomes[i]));
    append(&text, "\r\n\r\n", format_resource_text(IDS_RUNTIME_ADVICE, inserts));
    return MessageBoxA(nullptr, text.get(), title, MB_ICONERROR);
}
