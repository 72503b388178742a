// libFuzzer target: rejoin_arguments on any text. The text lies in a block
// of exactly its size, so AddressSanitizer catches any access outside it;
// the result must equal the same re-join done out of place, which fails
// when the in-place writes overtake text not yet read.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "argument_text.h"

namespace {

bool is_space(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f'; }

// The re-join's decisions with separate input and output: the tokens come
// from a copy, positions are counted, nothing is moved in place.
std::wstring rejoin_out_of_place(const std::wstring& input)
{
    std::vector<wchar_t> copy(input.begin(), input.end());
    copy.push_back(L'\0');
    wchar_t* base = copy.data();
    wchar_t* read = base;
    size_t write = 0;
    std::wstring out;
    for (;;) {
        wchar_t* token = nullptr;
        read = next_argument(read, &token);
        if (token == nullptr)
            break;
        std::wstring word(token);
        bool quoted = false, needs = false;
        for (wchar_t c : word) {
            if (c == L'"')
                quoted = !quoted;
            else if (!quoted && is_space(c))
                needs = true;
        }
        size_t separator = write == 0 ? 0 : 1;
        size_t room = static_cast<size_t>(read - base) - write - (*read != L'\0' ? 1 : 0);
        bool quote = needs && separator + word.size() + 2 <= room;
        if (separator)
            out += L' ';
        if (quote)
            out += L'"' + word + L'"';
        else
            out += word;
        write = out.size();
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Pairs of bytes are UTF-16 units; a few byte values stand for the
    // characters that matter, so the fuzzer finds them quickly.
    std::wstring input;
    for (size_t i = 0; i < size; ++i) {
        uint8_t b = data[i];
        wchar_t c;
        switch (b % 8) {
        case 0: c = L'"'; break;
        case 1: c = L' '; break;
        case 2: c = L'='; break;
        case 3: c = L'\t'; break;
        default: c = static_cast<wchar_t>(b < 0x80 ? b : 0x41 + b % 26); break;
        }
        if (c == L'\0')
            c = L'a';
        input.push_back(c);
    }
    wchar_t* text = static_cast<wchar_t*>(malloc((input.size() + 1) * sizeof(wchar_t)));
    memcpy(text, input.c_str(), (input.size() + 1) * sizeof(wchar_t));
    wchar_t* result = rejoin_arguments(text);
    if (result != text)
        abort();
    std::wstring expected = rejoin_out_of_place(input);
    if (expected != std::wstring(text))
        abort();
    free(text);
    return 0;
}
