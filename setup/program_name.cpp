/*
 * Derives the file name from the module path on first use, and the title from the file name,
 * keeping both in static pointers for later calls. The two may share one allocation. Pointers
 * handed out earlier dangle once release_program_names has run.
 */
#include "program_name.h"

#include <stdlib.h>
#include <string.h>

#include "exact_ansi.h"
#include "path_names.h"

namespace {

char* cached_file_name = nullptr;
char* cached_title = nullptr;  // may be the very string of cached_file_name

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
    const char* base = file_name_part(path);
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
    // The fallback comes first: without the ending, or when malloc fails, the title stays the file
    // name's own string.
    cached_title = cached_file_name;
    if (length > 4 && _strnicmp(name + length - 4, ".exe", 4) == 0) {
        // For "setup.exe", length 9, this is 6 bytes: five letters and the terminator. A bare
        // ".exe" never gets here, so no title is empty.
        char* title = static_cast<char*>(malloc(length - 3));
        if (title != nullptr) {
            memcpy(title, name, length - 4);
            title[length - 4] = '\0';
            cached_title = title;
        }
    }
    return cached_title;
}

const char* program_title_or_fallback()
{
    const char* title = program_title();
    return title != nullptr ? title : "setup";
}

void release_program_names()
{
    // A shared string must be freed only once.
    if (cached_title != cached_file_name)
        free(cached_title);
    free(cached_file_name);
    cached_title = nullptr;
    cached_file_name = nullptr;
}
