/*
 * Holds one static failure record that the setter overwrites and the getters read back; a pointer
 * from last_error_file may dangle after the next set, which can move or free the buffer.
 */
#include "last_error.h"

#include <stdlib.h>
#include <string.h>

namespace {

struct LastError {
    uint32_t code;
    char* file;
    int32_t line;
    uint32_t hint;
};

// Lives until the process ends: the report reads it last.
LastError last_error = {0, nullptr, 0, 0};

}  // namespace

void last_error_set(uint32_t code, const char* file, int32_t line, uint32_t hint)
{
    last_error.code = code;
    last_error.hint = hint;
    size_t length = strlen(file);
    if (last_error.file == nullptr) {
        last_error.file = static_cast<char*>(malloc(length + 1));
    } else if (length > strlen(last_error.file)) {
        char* grown = static_cast<char*>(realloc(last_error.file, length + 1));
        // A failed realloc leaves the old block allocated, so it is freed here.
        if (grown == nullptr)
            free(last_error.file);
        last_error.file = grown;
    }
    // Without memory the name stays null, yet code, hint and line are still recorded.
    if (last_error.file != nullptr)
        memcpy(last_error.file, file, length + 1);
    last_error.line = line;
}

uint32_t last_error_code() { return last_error.code; }
const char* last_error_file() { return last_error.file; }
int32_t last_error_line() { return last_error.line; }
uint32_t last_error_hint() { return last_error.hint; }
