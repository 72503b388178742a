// The system's paths and values in the ANSI code page, exactly or not at
// all. The system's own ANSI functions cut a text that does not fit (some
// without failing) and, in a code page other than UTF-8, write look-alikes
// (best fit: "Ĝ" becomes "G") or "?" for characters the code page lacks,
// so a folder name could choose another, existing folder. These read the
// UTF-16 form and convert it exactly (string_convert.h).
//
// Each takes the parameters of the ANSI function it stands for and keeps
// its result contract: the length in bytes without the NUL when the text
// fits in `size` bytes; a value of `size` or more when it does not (the
// buffer then holds an empty string: a text is never cut); 0 on failure,
// with GetLastError() telling why, ERROR_NO_UNICODE_TRANSLATION for a text
// that the ANSI code page cannot write exactly.
#pragma once

#include <windows.h>

DWORD exact_module_file_name(HMODULE module, char* buffer, DWORD size);
DWORD exact_environment_variable(const char* name, char* buffer, DWORD size);
DWORD exact_temp_path(DWORD size, char* buffer);
// With size 0: the bytes needed with the NUL, as GetCurrentDirectoryA.
DWORD exact_current_directory(DWORD size, char* buffer);
// `file_part`, when not null, receives the file name's place in `buffer`,
// or null when the path ends in a separator.
DWORD exact_full_path_name(const char* name, DWORD size, char* buffer, char** file_part);
