#include "error_report.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "exact_ansi.h"
#include "last_error.h"
#include "message_text.h"
#include "owners.h"
#include "program_name.h"
#include "resource.h"
#include "string_convert.h"

namespace {

// The folder the package is written to, for a person to read: the current
// one with --xzdec, else the temporary one, without its closing backslash
// (a drive's root keeps it). False when it cannot be had exactly.
bool read_package_folder(const SetupRun* run, char (&folder)[MAX_PATH + 1])
{
    DWORD length = run->xzdec ? exact_current_directory(MAX_PATH + 1, folder)
                                       : exact_temp_path(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH)
        return false;
    if (length > 3 && folder[length - 1] == '\\')
        folder[length - 1] = '\0';
    return true;
}

// The string of the recorded cause's next step, and whether it names the
// package's folder; 0 for a cause without one.
UINT hint_string(const SetupRun* run, DWORD hint, bool* names_folder)
{
    *names_folder = hint == kHintDiskFull || hint == kHintAccessDenied || hint == kHintNoRoom;
    switch (hint) {
    case kHintDamaged: return IDS_HINT_DAMAGED;
    case kHintNotASetup: return IDS_HINT_NOT_A_SETUP;
    case kHintNoRoom:
    case kHintDiskFull: return run->xzdec ? IDS_HINT_DISK_FULL_HERE : IDS_HINT_DISK_FULL_TEMP;
    case kHintAccessDenied: return IDS_HINT_ACCESS_DENIED;
    // The step names the temporary folder; with --xzdec the path is the
    // current folder's, for which the report's code says enough.
    case kHintPathTooLong: return run->xzdec ? 0 : IDS_HINT_PATH_TOO_LONG;
    case kHintCommandTooLong: return IDS_HINT_COMMAND_TOO_LONG;
    case kHintOutOfMemory: return IDS_HINT_OUT_OF_MEMORY;
    default: return 0;
    }
}

// The next step for the failure recorded with `code`, formatted into
// `hint` (released with LocalFree); stays empty when the record holds
// another code, its cause has no step, or the text cannot be had.
void format_hint(const SetupRun* run, DWORD code, unique_hlocal<wchar_t>* hint)
{
    if (last_error_code() != code)
        return;
    bool names_folder = false;
    UINT id = hint_string(run, last_error_hint(), &names_folder);
    if (id == 0)
        return;
    char folder[MAX_PATH + 1] = "";
    if (names_folder && !read_package_folder(run, folder))
        return;
    unique_malloc<wchar_t> wide_folder(ansi_to_wide(folder));
    if (!wide_folder)
        return;
    DWORD_PTR inserts[3] = {reinterpret_cast<DWORD_PTR>(wide_folder.get()), run->room_needed_mb, run->room_free_mb};
    if (!format_string_resource(id, inserts, hint) || last_error_hint() != kHintNoRoom)
        return;
    // The full-disk step, and on a line of its own what the package needs.
    unique_hlocal<wchar_t> room;
    if (!format_string_resource(IDS_HINT_ROOM, inserts, &room))
        return;
    size_t step_length = wcslen(hint->get()), room_length = wcslen(room.get());
    unique_hlocal<wchar_t> both(
        static_cast<wchar_t*>(LocalAlloc(LMEM_FIXED, (step_length + 2 + room_length + 1) * sizeof(wchar_t))));
    if (!both)
        return;
    wmemcpy(both.get(), hint->get(), step_length);
    wmemcpy(both.get() + step_length, L"\r\n", 2);
    wmemcpy(both.get() + step_length + 2, room.get(), room_length + 1);
    *hint = std::move(both);
}

// `report` and, a blank line below it, `hint`, in a new heap string; null
// when it cannot be allocated.
wchar_t* join_paragraphs(const wchar_t* report, const wchar_t* hint)
{
    size_t report_length = wcslen(report), hint_length = wcslen(hint);
    bool line_ended = report_length >= 2 && report[report_length - 2] == L'\r' && report[report_length - 1] == L'\n';
    const wchar_t* gap = line_ended ? L"\r\n" : L"\r\n\r\n";
    size_t gap_length = wcslen(gap);
    wchar_t* text = static_cast<wchar_t*>(malloc((report_length + gap_length + hint_length + 1) * sizeof(wchar_t)));
    if (text == nullptr)
        return nullptr;
    wmemcpy(text, report, report_length);
    wmemcpy(text + report_length, gap, gap_length);
    wmemcpy(text + report_length + gap_length, hint, hint_length + 1);
    return text;
}

}  // namespace

DWORD show_error_report(const SetupRun* run, DWORD code)
{
    if (run->quiet)
        return code;
    // setup does not know which file a system text's insert would name.
    unique_hlocal<wchar_t> code_text;
    if (!system_text(code, nullptr, &code_text))
        return code;

    const char* file = last_error_file();
    const char* title = program_title();
    unique_hlocal<wchar_t> report;
    unique_malloc<wchar_t> wide_title(ansi_to_wide(program_title_or_fallback()));
    unique_malloc<wchar_t> wide_file(file != nullptr ? ansi_to_wide(file) : nullptr);
    if (wide_title && wide_file) {
        DWORD_PTR inserts[5] = {
            reinterpret_cast<DWORD_PTR>(wide_title.get()),
            code,
            reinterpret_cast<DWORD_PTR>(wide_file.get()),
            static_cast<DWORD_PTR>(static_cast<LONG_PTR>(last_error_line())),
            reinterpret_cast<DWORD_PTR>(code_text.get()),
        };
        // The recorded position is that of another failure when the record
        // holds another code: the report then names none.
        UINT id = last_error_code() == code ? IDS_ERROR_REPORT : IDS_ERROR_REPORT_UNRECORDED;
        format_string_resource(id, inserts, &report);
    }
    const wchar_t* text = report ? report.get() : code_text.get();
    unique_hlocal<wchar_t> hint;
    format_hint(run, code, &hint);
    unique_malloc<wchar_t> with_hint(hint ? join_paragraphs(text, hint.get()) : nullptr);
    if (with_hint)
        text = with_hint.get();
    // A box that could not be shown (no desktop, say) is no report: the run
    // must not end as a success then. Without a title the caption is the
    // system's default.
    if (MessageBoxW(nullptr, text, title != nullptr ? wide_title.get() : nullptr, MB_ICONERROR) == 0)
        return code;
    return 0;
}
