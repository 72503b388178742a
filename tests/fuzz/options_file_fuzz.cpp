// libFuzzer target: parse_options_file on any bytes. The bytes lie in a
// block of exactly their size plus the one byte the contract allows, so
// AddressSanitizer catches any access outside it; the options must equal
// those of the same reading done out of place (lines cut from a copy),
// which fails when the in-place moves overtake text not yet read. No
// option taken makes the runtime read options from a file. The same bytes
// behind the UTF-16 LE mark are read as UTF-16: never beyond them, and
// every option taken is one the launcher passes on.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "options_file_text.h"

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The options of `text` read line by line from a copy; false when the
// file is refused for its lines (not for its encoding, checked apart).
bool read_out_of_place(const std::string& text, std::vector<std::string>* options)
{
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < text.size()) {
        size_t feed = text.find('\n', at);
        std::string line = text.substr(at, feed == std::string::npos ? std::string::npos : feed - at);
        at = feed == std::string::npos ? text.size() : feed + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > kOptionsFileMaxLineBytes)
            return false;
        size_t first = 0, last = line.size();
        while (first < last && is_blank(line[first]))
            ++first;
        while (last > first && is_blank(line[last - 1]))
            --last;
        std::string option = line.substr(first, last - first);
        if (option.empty() || option[0] == '#')
            continue;
        if (options->size() == static_cast<size_t>(kOptionsFileMaxOptions) ||
            refused_option_reason(option.c_str()) != nullptr)
            return false;
        options->push_back(option);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A few byte values stand for what matters, so the fuzzer finds lines,
    // blanks, comments and options quickly; the rest are taken as they are.
    std::string input;
    for (size_t i = 0; i < size; ++i) {
        uint8_t b = data[i];
        switch (b % 16) {
        case 0: input += '\n'; break;
        case 1: input += "\r\n"; break;
        case 2: input += ' '; break;
        case 3: input += '#'; break;
        case 4: input += "-Dx="; break;
        case 5: input += "-Xmx1g"; break;
        case 6: input += "-XX:"; break;
        case 7: input += "VMOptionsFile="; break;
        case 8: input += "Flags="; break;
        default: input += static_cast<char>(b); break;
        }
    }
    char* block = static_cast<char*>(malloc(input.size() + 1));
    memcpy(block, input.data(), input.size());
    int count = -1;
    OptionsFileFault fault;
    uint32_t code = parse_options_file(block, input.size(), &count, &fault);

    std::vector<std::string> expected;
    bool lines_taken = read_out_of_place(input, &expected);
    bool has_nul = memchr(input.data(), '\0', input.size()) != nullptr;
    if (code == 0) {
        if (!lines_taken || has_nul || count != static_cast<int>(expected.size()))
            abort();
        const char* at = block;
        for (const std::string& option : expected) {
            if (option != at)
                abort();
            if (option.rfind("-XX:VMOptionsFile=", 0) == 0 || option.rfind("-XX:Flags=", 0) == 0)
                abort();
            at += strlen(at) + 1;
        }
    } else {
        if (fault.reason == nullptr)
            abort();
        // Refused for its lines only when it is valid text: then the
        // out-of-place reading must refuse it too.
        if (code == kOptionsFileInvalid && lines_taken)
            abort();
    }
    free(block);

    // As UTF-16 LE behind its mark, in a block of exactly that size.
    std::string utf16 = "\xFF\xFE" + input;
    char* wide_block = static_cast<char*>(malloc(utf16.size()));
    memcpy(wide_block, utf16.data(), utf16.size());
    char* text = nullptr;
    code = parse_utf16_options_file(wide_block, utf16.size(), &text, &count, &fault);
    if (code == 0) {
        if (text == nullptr || count < 0 || count > kOptionsFileMaxOptions)
            abort();
        const char* at = text;
        for (int i = 0; i < count; ++i, at += strlen(at) + 1)
            if (refused_option_reason(at) != nullptr || strlen(at) > kOptionsFileMaxLineBytes)
                abort();
    } else if (text != nullptr || fault.reason == nullptr) {
        abort();
    }
    free(text);
    free(wide_block);
    return 0;
}
