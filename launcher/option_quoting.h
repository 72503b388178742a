// One JVM option as one argument of a Windows command line, as java.exe
// splits it (the rules of CommandLineToArgvW). Portable.
#pragma once

#include <stddef.h>

// Whether `option` must be quoted: it holds a blank or a double quote.
bool option_needs_quotes(const char* option);

// The length of `option` as written by write_quoted_option.
size_t quoted_option_length(const char* option);

// Writes `option` at `at`, quoted when it needs it: in double quotes, a
// double quote inside as \" and the backslashes before it or before the
// closing quote doubled. Writes no NUL; returns the position after it.
char* write_quoted_option(char* at, const char* option);
