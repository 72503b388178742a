// The options files: <name>.vmoptions beside the launcher (for the whole
// installation) and under %APPDATA%\Brackmoor VC\ (for the user), named
// after the launcher's own file, found and read once by the runtime host.
#pragma once

#include <windows.h>

// The options of the options files, in the ANSI code page, each
// NUL-terminated, in file order (the installation's, then the user's);
// null, 0 and 0 when there are none. Set by read_options_files.
extern char* file_jvm_options;
extern size_t file_jvm_options_size;  // bytes, the NULs included
extern int file_jvm_option_count;

// Runtime host, before its search: reads the options files of the
// launcher at `own_path`. A file that is absent, unreadable, beyond the
// bounds or not taken adds nothing; the trace says which and why.
void read_options_files(const char* own_path);
void free_options_files();
