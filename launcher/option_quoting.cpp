/*
 * Writes one option as one command line argument in two passes that must agree: the length
 * function counts exactly the bytes the writer stores, and the writer checks no bounds.
 */
#include "option_quoting.h"

#include <string.h>

bool option_needs_quotes(const char* option)
{
    return option[strcspn(option, " \t\"")] != '\0';
}

size_t quoted_option_length(const char* option)
{
    size_t length = strlen(option);
    if (!option_needs_quotes(option))
        return length;
    size_t backslashes = 0, extra = 2;
    for (const char* c = option; *c != '\0'; ++c) {
        if (*c == '\\') {
            ++backslashes;
            continue;
        }
        // A quote after n backslashes grows by n + 1: a\"b, 4 bytes, takes 4 + 2 + 2 = 8.
        if (*c == '"')
            extra += backslashes + 1;
        backslashes = 0;
    }
    return length + extra + backslashes;
}

char* write_quoted_option(char* at, const char* option)
{
    if (!option_needs_quotes(option)) {
        size_t length = strlen(option);
        memcpy(at, option, length);
        return at + length;
    }
    *at++ = '"';
    size_t backslashes = 0;
    for (const char* c = option; *c != '\0'; ++c) {
        if (*c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: doubled there, and the
        // quote itself escaped.
        size_t run = *c == '"' ? backslashes * 2 + 1 : backslashes;
        memset(at, '\\', run);
        at += run;
        backslashes = 0;
        *at++ = *c;
    }
    memset(at, '\\', backslashes * 2);
    at += backslashes * 2;
    *at++ = '"';
    return at;
}
