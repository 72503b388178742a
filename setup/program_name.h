// The running program's names: its path, its file name and its title, the
// caption of its windows and boxes.
#pragma once

#include <windows.h>

// Reads the running executable's full path into `path`; false when there
// is none. A path that fills the buffer comes back cut (and terminated).
bool read_module_path(char (&path)[MAX_PATH + 1]);

// Base name of the running executable ("setup.exe"), cached; null when it
// cannot be had (nothing is cached then, so a later call tries again).
const char* program_file_name();

// The file name without a trailing ".exe" (any letter case), cached; the
// file name itself when there is no such ending. Null when there is no name.
const char* program_title();

// program_title, or "setup" when there is none: where a name must be shown.
const char* program_title_or_fallback();

// Releases the cached names; the entry calls it last.
void release_program_names();
