#include "missing_runtime.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "application.h"
#include "jni_subset.h"
#include "message_boxes.h"
#include "message_text.h"
#include "owners.h"
#include "path_names.h"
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

// A copy of `text` cut to `longest` characters by leaving out its middle,
// marked "...", so that a path keeps its drive and its last folders. A new
// text (free()), or null without memory.
wchar_t* cut_middle(const wchar_t* text, size_t longest)
{
    size_t length = wcslen(text);
    static const wchar_t kEllipsis[] = L"...";
    constexpr size_t kEllipsisLength = sizeof kEllipsis / sizeof kEllipsis[0] - 1;
    size_t head = length, tail = 0;
    if (length > longest) {
        head = longest / 3;
        tail = longest - head - kEllipsisLength;
        // Never half a surrogate pair.
        if (head > 0 && IS_HIGH_SURROGATE(text[head - 1]))
            --head;
        if (IS_LOW_SURROGATE(text[length - tail]))
            --tail;
    }
    size_t cut_length = head + (tail > 0 ? kEllipsisLength + tail : 0);
    wchar_t* cut = static_cast<wchar_t*>(malloc((cut_length + 1) * sizeof(wchar_t)));
    if (cut == nullptr)
        return nullptr;
    wmemcpy(cut, text, head);
    if (tail > 0) {
        wmemcpy(cut + head, kEllipsis, kEllipsisLength);
        wmemcpy(cut + head + kEllipsisLength, text + length - tail, tail);
    }
    cut[cut_length] = L'\0';
    return cut;
}

// The file the outcome's code is about, as the line's insert names it:
// below the line's path relative to it, the path itself by its file name.
// Null when none is known.
const char* file_of(const CandidateOutcome& outcome)
{
    if (outcome.file[0] == '\0')
        return nullptr;
    size_t length = strlen(outcome.path);
    if (length > 0 && _strnicmp(outcome.file, outcome.path, length) == 0) {
        if (outcome.file[length] == '\0')
            return file_name_part(outcome.file);
        if (outcome.path[length - 1] == '\\')
            return outcome.file + length;
        if (outcome.file[length] == '\\')
            return outcome.file + length + 1;
    }
    return outcome.file;
}

// The system's text for the outcome's code without its line end, cut to a
// line's width; an empty text when the system has none. Null without memory.
wchar_t* system_words(const CandidateOutcome& outcome)
{
    unique_hlocal<wchar_t> text;
    if (!system_text(outcome.code, file_of(outcome), &text))
        return static_cast<wchar_t*>(calloc(1, sizeof(wchar_t)));
    size_t length = wcslen(text.get());
    while (length > 0 && (text.get()[length - 1] == L'\n' || text.get()[length - 1] == L'\r' ||
                          text.get()[length - 1] == L' '))
        text.get()[--length] = L'\0';
    return cut_middle(text.get(), kLongestSystemText);
}

// The most of the VM's words a line shows, in characters.
constexpr size_t kLongestVmWords = 160;

// The VM's `words` on one line, its lines joined by blanks, cut to
// kLongestVmWords characters and marked "..." where cut. A new UTF-16
// text (free()), or null without memory or when the text cannot be read.
wchar_t* vm_words_line(const char* words)
{
    unique_malloc<wchar_t> wide(ansi_to_wide(words));
    if (!wide)
        return nullptr;
    wchar_t* text = wide.get();
    size_t length = 0;
    for (const wchar_t* at = text; *at != L'\0';) {
        if (*at == L'\r' || *at == L'\n') {
            while (*at == L'\r' || *at == L'\n')
                ++at;
            if (length > 0 && *at != L'\0')
                text[length++] = L' ';
            continue;
        }
        text[length++] = *at++;
    }
    text[length] = L'\0';
    if (length > kLongestVmWords) {
        size_t keep = kLongestVmWords - 3;
        if (IS_HIGH_SURROGATE(text[keep - 1]))
            --keep;  // never half a surrogate pair
        wmemcpy(text + keep, L"...", 4);
    }
    return wide.release();
}

// The line's words for a Java VM that was not created (LocalFree), or null.
wchar_t* vm_failure_text(const CandidateOutcome& outcome)
{
    if (outcome.vm_result == JNI_ERR && outcome.vm_words[0] == '\0')
        return format_resource_text(IDS_REASON_VM_NOT_CREATED, nullptr);
    UINT result_id = IDS_JNI_OTHER;
    switch (outcome.vm_result) {
    case JNI_ERR: result_id = IDS_JNI_ERR; break;
    case JNI_EVERSION: result_id = IDS_JNI_EVERSION; break;
    case JNI_ENOMEM: result_id = IDS_JNI_ENOMEM; break;
    case JNI_EEXIST: result_id = IDS_JNI_EEXIST; break;
    case JNI_EINVAL: result_id = IDS_JNI_EINVAL; break;
    default: break;
    }
    DWORD_PTR result_inserts[1] = {static_cast<DWORD_PTR>(outcome.vm_result)};
    unique_hlocal<wchar_t> result(format_resource_text(result_id, result_inserts));
    if (!result)
        return nullptr;
    if (outcome.vm_words[0] == '\0') {
        DWORD_PTR inserts[1] = {reinterpret_cast<DWORD_PTR>(result.get())};
        return format_resource_text(IDS_REASON_VM_FAILED, inserts, 1u << 0);
    }
    unique_malloc<wchar_t> words(vm_words_line(outcome.vm_words));
    if (!words)
        return nullptr;
    DWORD_PTR inserts[2] = {reinterpret_cast<DWORD_PTR>(result.get()), reinterpret_cast<DWORD_PTR>(words.get())};
    return format_resource_text(IDS_REASON_VM_FAILED_SAID, inserts, 1u << 0 | 1u << 1);
}

// The reason of `outcome` as the line words it (LocalFree), or null.
wchar_t* reason_text(const CandidateOutcome& outcome)
{
    UINT reason = outcome.reason != 0 ? outcome.reason : IDS_REASON_NO_RUNTIME;
    if (reason == IDS_REASON_VM_FAILED)
        return vm_failure_text(outcome);
    if (reason == IDS_REASON_PROGRAM_NOT_FOUND) {
        DWORD_PTR inserts[1] = {reinterpret_cast<DWORD_PTR>(outcome.place_name != nullptr ? outcome.place_name
                                                                                          : "java.exe")};
        return format_resource_text(reason, inserts);
    }
    if (reason == IDS_REASON_JAVA_TOO_OLD || reason == IDS_REASON_JAVA_TOO_NEW) {
        DWORD_PTR inserts[3] = {reinterpret_cast<DWORD_PTR>(outcome.version), reinterpret_cast<DWORD_PTR>(kDisplayName),
                                static_cast<DWORD_PTR>(outcome.bound)};
        return format_resource_text(reason, inserts);
    }
    if (reason != IDS_REASON_NOT_LOADED && reason != IDS_REASON_OTHER)
        return format_resource_text(reason, nullptr);
    unique_malloc<wchar_t> words(system_words(outcome));
    if (!words)
        return nullptr;
    if (reason == IDS_REASON_NOT_LOADED) {
        DWORD_PTR inserts[1] = {reinterpret_cast<DWORD_PTR>(words.get())};
        return format_resource_text(reason, inserts, 1u << 0);
    }
    DWORD_PTR inserts[2] = {static_cast<DWORD_PTR>(outcome.code), reinterpret_cast<DWORD_PTR>(words.get())};
    return format_resource_text(reason, inserts, 1u << 1);
}

// Line `number` of the box for `outcome` (LocalFree), or null.
wchar_t* candidate_line(int number, const CandidateOutcome& outcome)
{
    DWORD_PTR place_inserts[1] = {reinterpret_cast<DWORD_PTR>(outcome.place_name)};
    unique_hlocal<wchar_t> place(format_resource_text(outcome.place, place_inserts));
    unique_hlocal<wchar_t> reason(reason_text(outcome));
    if (!place || !reason)
        return nullptr;
    if (outcome.path[0] == '\0') {
        DWORD_PTR inserts[3] = {static_cast<DWORD_PTR>(number), reinterpret_cast<DWORD_PTR>(place.get()),
                                reinterpret_cast<DWORD_PTR>(reason.get())};
        return format_resource_text(IDS_SEARCH_LINE, inserts, 1u << 1 | 1u << 2);
    }
    unique_malloc<wchar_t> wide_path(ansi_to_wide(outcome.path));
    unique_malloc<wchar_t> path(wide_path ? cut_middle(wide_path.get(), kLongestPath) : nullptr);
    if (!path)
        return nullptr;
    DWORD_PTR inserts[4] = {static_cast<DWORD_PTR>(number), reinterpret_cast<DWORD_PTR>(place.get()),
                            reinterpret_cast<DWORD_PTR>(path.get()), reinterpret_cast<DWORD_PTR>(reason.get())};
    return format_resource_text(IDS_SEARCH_LINE_PATH, inserts, 1u << 1 | 1u << 2 | 1u << 3);
}

// Copies `text` (null: none) into `field` whole, or leaves the field empty
// when it does not fit: a path cut short would name another file.
template <size_t Size>
void copy_whole(char (&field)[Size], const char* text)
{
    size_t length = text != nullptr ? strlen(text) : 0;
    if (length >= Size)
        length = 0;
    memcpy(field, text != nullptr ? text : "", length);
    field[length] = '\0';
}

// Copies as much of `text` into `field` as fits.
template <size_t Size>
void copy_cut(char (&field)[Size], const char* text)
{
    size_t length = strlen(text);
    if (length >= Size)
        length = Size - 1;
    memcpy(field, text, length);
    field[length] = '\0';
}

}  // namespace

void note_outcome(CandidateOutcome* outcome, UINT reason, DWORD code, const char* file)
{
    if (weight(reason) <= weight(outcome->reason))
        return;
    outcome->reason = reason;
    outcome->code = code;
    copy_whole(outcome->file, file);
}

void note_version_outcome(CandidateOutcome* outcome, UINT reason, const char* version, unsigned bound)
{
    if (weight(reason) <= weight(outcome->reason))
        return;
    note_outcome(outcome, reason);
    copy_cut(outcome->version, version);
    outcome->bound = bound;
}

void note_vm_failure(CandidateOutcome* outcome, const char* library, long result, const char* words,
                     bool overriding)
{
    if (!overriding && weight(IDS_REASON_VM_FAILED) <= weight(outcome->reason))
        return;
    outcome->reason = IDS_REASON_VM_FAILED;
    outcome->code = 0;
    copy_whole(outcome->library, library);
    outcome->vm_result = result;
    copy_cut(outcome->vm_words, words);
}

void note_place(CandidateOutcome* outcome, const char* path)
{
    copy_whole(outcome->path, path);
}

int show_missing_runtime_box(const CandidateOutcome (&outcomes)[kCandidateCount], const char* title)
{
    // The first paragraph as it always was; the box is not shown without it.
    DWORD_PTR inserts[1] = {reinterpret_cast<DWORD_PTR>(kDisplayName)};
    unique_hlocal<wchar_t> first(format_resource_text(IDS_MISSING_RUNTIME, inserts));
    if (!first)
        return 0;
    unique_malloc<wchar_t> text(_wcsdup(first.get()));
    if (!text)
        return show_message(first.get(), title, MB_ICONERROR);

    // The rest as far as it can be formed: a line that cannot is left out.
    append_piece(&text, L"\r\n\r\n", format_resource_text(IDS_SEARCH_HEADING, nullptr));
    for (int i = 0; i < kCandidateCount; ++i)
        append_piece(&text, L"\r\n", candidate_line(i + 1, outcomes[i]));
    append_piece(&text, L"\r\n\r\n", format_resource_text(IDS_RUNTIME_ADVICE, inserts));
    return show_message(text.get(), title, MB_ICONERROR);
}
