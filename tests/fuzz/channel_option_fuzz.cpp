// libFuzzer target: the runtime host's channel option on any text, and the
// supervisor's command line read back. The text lies in a block of exactly
// its size, so AddressSanitizer catches any read past it; what the host
// hands on as the application's arguments must lie inside the text, and a
// written line must read back as the value and the tail it was made of.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "channel.h"

namespace {

bool is_white_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char* text = static_cast<char*>(malloc(size + 1));
    memcpy(text, data, size);
    text[size] = '\0';
    size_t length = strlen(text);

    int32_t value = 0;
    const char* rest = nullptr;
    read_channel_option(text, &value, &rest);
    if (rest == nullptr || rest < text || rest > text + length)
        abort();

    // The first four bytes as the value, the rest as the tail.
    int32_t written = 0;
    memcpy(&written, data, size < 4 ? size : 4);
    const char* tail = text + (length < 4 ? length : 4);
    char* line = make_host_command_line(written, tail);
    if (line == nullptr)
        abort();
    while (is_white_space(*tail))
        ++tail;
    const char* host_tail = strchr(line, ' ') + 1;
    if (!read_channel_option(host_tail, &value, &rest) || value != written || strcmp(rest, tail) != 0)
        abort();
    free(line);
    free(text);
    return 0;
}
