/*
 * Builds and parses the command line that carries the channel's handle value to the runtime host.
 * The writer puts the placeholder program, the option, the number and a blank before the tail; the
 * reader takes the text after the program name and hands back the value and the remaining tail.
 * Both share kChannelOption, so its spelling changes for both at once.
 */
#include "channel.h"

#include <stdlib.h>
#include <string.h>

#include <charconv>

#include "ascii_case.h"
#include "placeholder_program.h"

namespace {

// The longest decimal 32-bit value, its sign included.
constexpr size_t kNumberRoom = 11;

bool is_white_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The tail after its leading white space.
const char* skip_white_space(const char* text)
{
    while (is_white_space(*text))
        ++text;
    return text;
}

}  // namespace

char* make_host_command_line(int32_t channel_value, const char* command_tail)
{
    const char* tail = command_tail != nullptr ? command_tail : "";
    size_t program = sizeof kPlaceholderProgram - 1, option = sizeof kChannelOption - 1, tail_length = strlen(tail);
    // The two single bytes are the blank after the number and the closing NUL.
    char* line = static_cast<char*>(malloc(program + option + kNumberRoom + 1 + tail_length + 1));
    if (line == nullptr)
        return nullptr;
    char* end = line;
    memcpy(end, kPlaceholderProgram, program);
    end += program;
    memcpy(end, kChannelOption, option);
    end += option;

    // std::to_chars, not snprintf: the C99 printf that mingw links for
    // snprintf would add a fifth to the launcher's size for one number.
    end = std::to_chars(end, end + kNumberRoom, channel_value).ptr;
    *end++ = ' ';
    memcpy(end, tail, tail_length + 1);
    return line;
}

bool begins_with_channel_option(const char* command_tail)
{
    if (command_tail == nullptr)
        return false;
    const char* text = skip_white_space(command_tail);
    const size_t option_length = sizeof kChannelOption - 1;
    // Strictly longer, so a bare "--channel=" does not count; the length test also keeps the
    // comparison inside the text.
    return strlen(text) > option_length && same_ascii_letters(text, kChannelOption, option_length);
}

bool read_channel_option(const char* command_tail, int32_t* channel_value, const char** rest)
{
    const char* text = skip_white_space(command_tail);
    if (!begins_with_channel_option(text)) {
        *rest = text;
        return false;
    }
    const char* value = text + sizeof kChannelOption - 1;
    if (is_white_space(*value)) {
        *rest = value;
        return false;
    }

    const char* p = value;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // Unsigned arithmetic wraps without undefined behaviour: "4294967295" and "-1" both give -1.
    uint32_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        magnitude = magnitude * 10 + static_cast<uint32_t>(*p - '0');
    *channel_value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
    // What follows the digits in the same word is dropped: "12abc x" gives 12 and the rest "x".
    while (*p != '\0' && !is_white_space(*p))
        ++p;
    while (is_white_space(*p))
        ++p;
    *rest = p;
    return true;
}
