#include "error_report.h"

#include <stdlib.h>
#include <string.h>

#include "exact_ansi.h"
#include "last_error.h"
#include "owners.h"
#include "resource.h"
#include "setup_options.h"

namespace {

char* cached_file_name = nullptr;
char* cached_title = nullptr;  // may be the very string of cached_file_name

// The report's first insert when the program's name cannot be had.
const char kFallbackTitle[] = "setup";

}  // namespace

bool read_module_path(char (&path)[MAX_PATH + 1])
{
    // Exactly or not at all: GetModuleFileNameA cuts a long path without
    // failing, and writes look-alikes in a code page other than UTF-8.
    DWORD length = exact_module_file_name(nullptr, path, MAX_PATH + 1);
    return length > 0 && length <= MAX_PATH;
}

const char* program_file_name()
{
    if (cached_file_name != nullptr)
        return cached_file_name;
    char path[MAX_PATH + 1];
    if (!read_module_path(path))
        return nullptr;
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p)
        if ((*p == '\\' || *p == '/') && p[1] != '\0')
            base = p + 1;
    size_t size = strlen(base) + 1;
    char* copy = static_cast<char*>(malloc(size));
    if (copy == nullptr)
        return nullptr;
    memcpy(copy, base, size);
    cached_file_name = copy;
    return cached_file_name;
}

const char* program_title()
{
    if (cached_title != nullptr)
        return cached_title;
    const char* name = program_file_name();
    if (name == nullptr)
        return nullptr;
    size_t length = strlen(name);
    cached_title = cached_file_name;
    if (length > 4 && _strnicmp(name + length - 4, ".exe", 4) == 0) {
        char* title = static_cast<char*>(malloc(length - 3));
        if (title != nullptr) {
            memcpy(title, name, length - 4);
            title[length - 4] = '\0';
            cached_title = title;
        }
    }
    return cached_title;
}

void release_program_names()
{
    if (cached_title != cached_file_name)
        free(cached_title);
    free(cached_file_name);
    cached_title = nullptr;
    cached_file_name = nullptr;
}

DWORD show_error_report(DWORD code)
{
    if (setup_options.quiet)
        return code;
    unique_hlocal<char*> system_text;
    // A text with inserts ("%1 is not a valid Win32 application.") cannot
    // be formatted without arguments: it is shown as it is.
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code,
                       LANG_USER_DEFAULT, reinterpret_cast<LPSTR>(system_text.put()), 0, nullptr) == 0 &&
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, LANG_USER_DEFAULT, reinterpret_cast<LPSTR>(system_text.put()), 0,
                       nullptr) == 0)
        return code;

    const char* file = last_error_file();
    const char* title = program_title();
    unique_hlocal<char*> report;
    char format[1024];
    if (file != nullptr && LoadStringA(GetModuleHandleA(nullptr), IDS_ERROR_REPORT, format, 1024) > 0) {
        DWORD_PTR inserts[5] = {
            reinterpret_cast<DWORD_PTR>(title != nullptr ? title : kFallbackTitle),
            code,
            reinterpret_cast<DWORD_PTR>(file),
            static_cast<DWORD_PTR>(static_cast<LONG_PTR>(last_error_line())),
            reinterpret_cast<DWORD_PTR>(system_text.get()),
        };
        FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       format, 0, LANG_USER_DEFAULT, reinterpret_cast<LPSTR>(report.put()), 0,
                       reinterpret_cast<va_list*>(inserts));
    }
    const char* text = report ? report.get() : system_text.get();
    // A box that could not be shown (no desktop, say) is no report: the run
    // must not end as a success then.
    if (MessageBoxA(nullptr, text, title, MB_ICONERROR) == 0)
        return code;
    return 0;
}
