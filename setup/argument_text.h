// Text tools of setup's command line: option words and the quote-aware
// tokenizer that turns pass-through arguments into installer properties.
// They work in place on writable, NUL-terminated text and allocate nothing.
// Portable: they build on Linux too, for sanitizers and the fuzzer.
#pragma once

#include <wchar.h>

// First position at or after `text` that is not white space (isspace);
// the terminator ends the skip.
const char* skip_white_space(const char* text);

// First position at or after `text` that is not white space (iswctype with
// the space class); the terminator ends the skip.
wchar_t* skip_white_space(wchar_t* text);

// Skips white space, then matches `option` case-insensitively over its
// length: on a match moves past it and the white space after it and sets
// *matched_out to 1; otherwise sets it to 0 and stays after the white space.
// A pure prefix match: characters glued to the word begin the rest.
// `matched_out` may be null. Returns the position reached.
const char* consume_option(const char* option, const char* text, int* matched_out);
wchar_t* consume_option_wide(const wchar_t* option, wchar_t* text, int* matched_out);

// Cuts the next argument out of `text` in place: ends it with a terminator,
// strips the pairs of double quotes around it, and gives its start in
// *token_out (null when there is none or it is empty once stripped).
// `token_out` may be null. Returns the position to continue from.
wchar_t* next_argument(wchar_t* text, wchar_t** token_out);

// Rewrites the arguments of `text` in place as one text of arguments
// separated by single spaces, quoting again an argument whose white space
// is not enclosed in quotes. An argument that is empty once its quotes are
// stripped ends the list. Returns `text`.
wchar_t* rejoin_arguments(wchar_t* text);
