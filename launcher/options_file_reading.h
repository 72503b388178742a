// The options files: <name>.vmoptions beside the launcher (for the whole
// installation) and under %APPDATA%\Brackmoor VC\ (for the user), named
// after the launcher's own file, found and read once by the runtime host.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "options_file_text.h"
#include "owners.h"

// The options of the options files, in the ANSI code page, each
// NUL-terminated, in file order (the installation's, then the user's).
struct FileJvmOptions {
    unique_malloc<char> options;  // null when there are none
    size_t size = 0;              // bytes, the NULs included
    int count = 0;
    // What they take on the java.exe command line (never beyond
    // kOptionsFilesMaxCommandLineBytes).
    size_t command_line_length = 0;
    // Where they come from: the first `installation_count` from the
    // installation's file, the rest from the user's; the line of each.
    int installation_count = 0;
    uint32_t lines[2 * kOptionsFileMaxOptions] = {};
    // The two files' paths, null where it could not be formed.
    unique_malloc<char> installation_path, user_path;
};

// Runtime host, before its search: reads the options files of the
// launcher at `own_path` into *options (empty before). A file that is
// absent, unreadable, beyond the bounds or not taken adds nothing; the
// trace says which and why.
void read_options_files(const char* own_path, FileJvmOptions* options);
