#include "argument_text.h"

#include <ctype.h>
#include <string.h>
#include <wctype.h>

#ifdef _WIN32
#define text_strnicmp _strnicmp
#define text_wcsnicmp _wcsnicmp
static bool is_wide_space(wchar_t c) { return iswctype(c, _SPACE) != 0; }
#else
#include <strings.h>
#define text_strnicmp strncasecmp
#define text_wcsnicmp wcsncasecmp
static bool is_wide_space(wchar_t c) { return iswspace(static_cast<wint_t>(c)) != 0; }
#endif

// isspace takes the value of an unsigned char: bytes above 0x7F are negative chars.
static bool is_space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

const char* skip_white_space(const char* text)
{
    while (*text != '\0' && is_space(*text))
        ++text;
    return text;
}

wchar_t* skip_white_space(wchar_t* text)
{
    while (*text != L'\0' && is_wide_space(*text))
        ++text;
    return text;
}

namespace {

size_t text_length(const char* text) { return strlen(text); }
size_t text_length(const wchar_t* text) { return wcslen(text); }
int compare_ignoring_case(const char* a, const char* b, size_t n) { return text_strnicmp(a, b, n); }
int compare_ignoring_case(const wchar_t* a, const wchar_t* b, size_t n) { return text_wcsnicmp(a, b, n); }

// consume_option in either width: `Text` is the text's pointer type.
template <typename Char, typename Text>
Text consume(const Char* option, Text text, int* matched_out)
{
    text = skip_white_space(text);
    size_t length = text_length(option);
    bool matched = compare_ignoring_case(text, option, length) == 0;
    if (matched)
        text = skip_white_space(text + length);
    if (matched_out != nullptr)
        *matched_out = matched ? 1 : 0;
    return text;
}

}  // namespace

const char* consume_option(const char* option, const char* text, int* matched_out)
{
    return consume(option, text, matched_out);
}

wchar_t* consume_option_wide(const wchar_t* option, wchar_t* text, int* matched_out)
{
    return consume(option, text, matched_out);
}

wchar_t* next_argument(wchar_t* text, wchar_t** token_out)
{
    wchar_t* token = skip_white_space(text);
    if (token_out != nullptr)
        *token_out = nullptr;
    if (*token == L'\0')
        return token;

    // Quote depth: 0 outside quotes, 1 inside, 2 inside a value nested in a
    // quoted argument (NAME="value" within quotes, or a token opened by "").
    int depth = 0;
    wchar_t previous = L'\0';
    wchar_t* end = token;  // the token's terminator once the scan is over
    wchar_t* next = nullptr;
    for (wchar_t* p = token;; ++p) {
        wchar_t c = *p;
        if (c == L'\0') {
            end = next = p;
            break;
        }
        if (depth == 0 && is_wide_space(c)) {
            *p = L'\0';
            end = p;
            next = skip_white_space(p + 1);
            break;
        }
        if (c == L'"') {
            if (depth != 1) {
                depth = 1;
            } else {
                wchar_t following = p[1];
                if (following == L'\0' || is_wide_space(following))
                    depth = 0;
                else if (previous == L'=')
                    depth = 2;
                else if (previous == L'"' && p == token + 1)
                    depth = 2;
                else
                    depth = 0;
            }
        }
        previous = c;
    }

    // Strip the pairs of quotes around the whole token.
    size_t length = static_cast<size_t>(end - token);
    while (length >= 2 && token[0] == L'"' && token[length - 1] == L'"') {
        token[0] = L' ';
        token[length - 1] = L'\0';
        ++token;
        length -= 2;
    }
    if (token_out != nullptr && length > 0)
        *token_out = token;
    return next;
}

// Whether `token` has white space before which an even number of quotes
// stand (quotes counted as a plain on/off toggle).
static bool needs_quotes(const wchar_t* token)
{
    bool quoted = false;
    for (const wchar_t* p = token; *p != L'\0'; ++p) {
        if (*p == L'"')
            quoted = !quoted;
        else if (!quoted && is_wide_space(*p))
            return true;
    }
    return false;
}

wchar_t* rejoin_arguments(wchar_t* text)
{
    wchar_t* read = text;
    wchar_t* write = text;
    for (;;) {
        wchar_t* token = nullptr;
        read = next_argument(read, &token);
        if (token == nullptr)
            break;
        size_t length = wcslen(token);
        size_t separator = write == text ? 0 : 1;
        // The two quotes must fit before the new read position, where the
        // rest of the text still waits, and leave room for the space before
        // the next argument: otherwise that argument would be pushed past
        // the end of the text.
        size_t room = static_cast<size_t>(read - write) - (*read != L'\0' ? 1 : 0);
        bool quote = needs_quotes(token) && separator + length + 2 <= room;
        wchar_t* target = write + separator + (quote ? 1 : 0);
        // Move the token first: its old and new places may overlap, and the
        // separator or the opening quote may fall on its first character.
        memmove(target, token, length * sizeof(wchar_t));
        if (separator)
            *write = L' ';
        if (quote) {
            target[-1] = L'"';
            target[length] = L'"';
        }
        write = target + length + (quote ? 1 : 0);
    }
    *write = L'\0';
    return text;
}
