/*
 * Turns the text of a Java home's release file into a feature number and a kept version text. The
 * line search cuts out the value of the first matching line and hands it to the version reader,
 * which checks the whole value before it writes to the result. Lengths are passed along
 * throughout, so the input needs no NUL.
 */
#include "java_version.h"

#include <string.h>

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_mark(char c)
{
    return c == '.' || c == '_' || c == '-' || c == '+';
}

// The decimal number of at most three digits at text[*at]; false when
// there is none or it has more digits.
bool read_number(const char* text, size_t length, size_t* at, unsigned* number)
{
    size_t start = *at;
    unsigned value = 0;
    while (*at < length && is_digit(text[*at])) {
        // A fourth digit fails here before it is added, so the value never exceeds 999 and cannot
        // overflow.
        if (*at - start == 3)
            return false;
        value = value * 10 + static_cast<unsigned>(text[*at] - '0');
        ++*at;
    }
    *number = value;
    return *at > start;
}

}  // namespace

bool parse_java_version(const char* text, size_t length, JavaVersion* version)
{
    // This bound also makes the copy below fit, with one byte left for the NUL.
    if (length == 0 || length > kLongestJavaVersion)
        return false;
    size_t at = 0;
    unsigned feature = 0;
    if (!read_number(text, length, &at, &feature))
        return false;
    // The old scheme: 1.8.0_392 is Java 8.
    if (feature == 1 && at < length && text[at] == '.') {
        ++at;
        // For "1.8.0_392" the first read gives 1 and this one 8, leaving ".0_392" for the checks
        // below. A plain "1" stays feature 1.
        if (!read_number(text, length, &at, &feature))
            return false;
    }
    if (feature == 0 || feature > kHighestJavaFeature)
        return false;
    // The number must end the text or meet a mark: "22-ea" passes, "17ea" does not.
    if (at < length && !is_mark(text[at]))
        return false;
    for (size_t i = at; i < length; ++i)
        if (!is_digit(text[i]) && !is_letter(text[i]) && !is_mark(text[i]))
            return false;
    version->feature = feature;
    memcpy(version->text, text, length);
    version->text[length] = '\0';
    return true;
}

bool parse_release_file(const char* bytes, size_t size, JavaVersion* version)
{
    static const char kKey[] = "JAVA_VERSION=";
    constexpr size_t kKeyLength = sizeof kKey - 1;
    for (size_t start = 0; start < size;) {
        const char* feed = static_cast<const char*>(memchr(bytes + start, '\n', size - start));
        size_t end = feed != nullptr ? static_cast<size_t>(feed - bytes) : size;
        // An empty line has no byte of its own before the feed, hence the test of end against
        // start.
        size_t line_end = end > start && bytes[end - 1] == '\r' ? end - 1 : end;
        if (line_end - start >= kKeyLength && memcmp(bytes + start, kKey, kKeyLength) == 0) {
            size_t first = start + kKeyLength, last = line_end;
            while (last > first && (bytes[last - 1] == ' ' || bytes[last - 1] == '\t'))
                --last;
            // With fewer than two bytes, a lone quote would count as both the opening and the
            // closing one.
            if (last - first >= 2 && bytes[first] == '"' && bytes[last - 1] == '"') {
                ++first;
                --last;
            }
            // Only the first such line counts, readable or not.
            return parse_java_version(bytes + first, last - first, version);
        }
        start = end + 1;
    }
    return false;
}
