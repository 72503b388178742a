#include "options_file_text.h"

#include <stdlib.h>
#include <string.h>

#include "application.h"
#include "ascii_case.h"

namespace {

// The well-formed UTF-8 sequences that do not start with an ASCII byte, by
// their first byte: their length and the bounds of their second byte
// (further bytes are 0x80 to 0xBF). The bounds leave out overlong forms,
// surrogates and values above U+10FFFF.
struct Utf8Lead {
    unsigned char first, last;
    size_t length;
    unsigned char low, high;
};
const Utf8Lead kUtf8Leads[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

// Length of the well-formed UTF-8 sequence at `at` (at most `left` bytes),
// or 0 when it is not one: ill-formed sequences are refused like stray and
// cut-off bytes.
size_t utf8_sequence_length(const unsigned char* at, size_t left)
{
    if (at[0] < 0x80)
        return 1;
    for (const Utf8Lead& lead : kUtf8Leads) {
        if (at[0] < lead.first || at[0] > lead.last)
            continue;
        if (left < lead.length || at[1] < lead.low || at[1] > lead.high)
            return 0;
        for (size_t i = 2; i < lead.length; ++i)
            if (at[i] < 0x80 || at[i] > 0xBF)
                return 0;
        return lead.length;
    }
    return 0;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool starts_with(const char* text, const char* prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// Whether the `length` bytes at `name` are the whole of `word`.
bool is_name(const char* name, size_t length, const char* word)
{
    return strlen(word) == length && strncmp(name, word, length) == 0;
}

// The word itself, or the word followed by ':' and anything.
bool is_switch(const char* option, const char* word)
{
    size_t length = strlen(word);
    return strncmp(option, word, length) == 0 && (option[length] == '\0' || option[length] == ':');
}

const char* const kSwitches[] = {
    "-verbose",          "-ea", "-da", "-esa", "-dsa", "-enableassertions", "-disableassertions",
    "-enablesystemassertions", "-disablesystemassertions",
};

// Options that need a value after the prefix, in the same piece.
const char* const kValuePrefixes[] = {
    "-X",           "-javaagent:",    "-agentlib:", "-agentpath:", "--add-opens=", "--add-exports=",
    "--add-reads=", "--add-modules=", "--enable-native-access=",
};

// Whether the runtime would read further options from the file `option`
// names: HotSpot's -XX:VMOptionsFile= and -XX:Flags=, OpenJ9's
// -Xoptionsfile=. In any case and with a sign too: the VMs' own rules are
// stricter, so nothing they would take slips through.
bool reads_options_file(const char* option)
{
    static const char kOpenJ9[] = "-Xoptionsfile";
    if (strlen(option) >= sizeof kOpenJ9 - 1 && same_ascii_letters(option, kOpenJ9, sizeof kOpenJ9 - 1))
        return true;
    if (!starts_with(option, "-XX:"))
        return false;
    const char* name = option + 4;
    if (*name == '+' || *name == '-')
        ++name;
    size_t length = strcspn(name, "=");
    static const char* const kHotSpot[] = {"VMOptionsFile", "Flags"};
    for (const char* word : kHotSpot)
        if (strlen(word) == length && same_ascii_letters(name, word, length))
            return true;
    return false;
}

}  // namespace

const char* refused_option_reason(const char* option)
{
    if (option[0] != '-')
        return "does not begin with '-': java.exe would take it for the main class";
    if (starts_with(option, "-D")) {
        const char* name = option + 2;
        size_t name_length = strcspn(name, "=");
        if (name_length == 0)
            return "sets a property without a name";
        if (is_name(name, name_length, kClassPathProperty))
            return "sets a property that the launcher sets itself";
        for (const LauncherProperty& own : kLauncherProperties)
            if (is_name(name, name_length, own.name))
                return "sets a property that the launcher sets itself";
        return nullptr;
    }
    for (const char* word : kSwitches)
        if (is_switch(option, word))
            return nullptr;
    if (reads_options_file(option))
        return "makes the Java runtime read options from a file, past the launcher's rules";
    for (const char* prefix : kValuePrefixes)
        if (starts_with(option, prefix) && option[strlen(prefix)] != '\0')
            return nullptr;
    if (strcmp(option, "--enable-preview") == 0)
        return nullptr;
    return "is not an option the launcher passes on (only -D, -X, -verbose, assertion, agent and a few "
           "--name=value module options)";
}

namespace {

// parse_options_file without the file's bound, for UTF-8 text of any origin.
uint32_t parse_utf8_text(char* text, size_t size, int* option_count, OptionsFileFault* fault,
                         uint32_t* option_lines)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t at = 0; at < size;) {
        size_t length = utf8_sequence_length(bytes + at, size - at);
        if (length == 0 || bytes[at] == '\0') {
            fault->reason = bytes[at] == '\0' ? "the file holds a NUL byte" : "the file is not UTF-8 text";
            return kOptionsFileNotUtf8;
        }
        at += length;
    }

    // Lines are moved down in place, each option followed by a NUL: the
    // output never overtakes the input, since every line but the last
    // gives up its line feed; the last may need the byte after the text.
    static const char kByteOrderMark[] = "\xEF\xBB\xBF";
    constexpr size_t kMarkLength = sizeof kByteOrderMark - 1;
    size_t read = size >= kMarkLength && memcmp(text, kByteOrderMark, kMarkLength) == 0 ? kMarkLength : 0;
    size_t write = 0;
    int count = 0;
    uint32_t line = 0;
    while (read < size) {
        ++line;
        const char* feed = static_cast<const char*>(memchr(text + read, '\n', size - read));
        size_t end = feed != nullptr ? static_cast<size_t>(feed - text) : size;
        size_t line_end = end;
        if (line_end > read && text[line_end - 1] == '\r')
            --line_end;
        if (line_end - read > kOptionsFileMaxLineBytes) {
            fault->reason = "the line is longer than 4 KiB";
            fault->line = line;
            return kOptionsFileInvalid;
        }
        size_t first = read, last = line_end;
        while (first < last && is_blank(text[first]))
            ++first;
        while (last > first && is_blank(text[last - 1]))
            --last;
        read = feed != nullptr ? end + 1 : size;
        if (first == last || text[first] == '#')
            continue;
        if (count == kOptionsFileMaxOptions) {
            fault->reason = "the file holds more than 64 options";
            fault->line = line;
            return kOptionsFileInvalid;
        }
        memmove(text + write, text + first, last - first);
        text[write + (last - first)] = '\0';
        if (const char* reason = refused_option_reason(text + write)) {
            fault->reason = reason;
            fault->line = line;
            return kOptionsFileInvalid;
        }
        write += last - first + 1;
        if (option_lines != nullptr)
            option_lines[count] = line;
        ++count;
    }
    *option_count = count;
    return 0;
}

// The UTF-16 LE code units of `size` bytes at `bytes` (the mark skipped)
// as UTF-8 into `out`, which has room for 3 bytes a unit; the length in
// *out_size. 0, or kOptionsFileNotUtf8 with the reason in *fault.
uint32_t utf16le_to_utf8(const unsigned char* bytes, size_t size, char* out, size_t* out_size,
                         OptionsFileFault* fault)
{
    if (size % 2 != 0) {
        fault->reason = "the file is not UTF-16 text (an odd number of bytes)";
        return kOptionsFileNotUtf8;
    }
    size_t written = 0;
    for (size_t at = 0; at < size; at += 2) {
        uint32_t unit = bytes[at] | static_cast<uint32_t>(bytes[at + 1]) << 8;
        uint32_t code = unit;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            fault->reason = "the file is not UTF-16 text (a lone surrogate)";
            return kOptionsFileNotUtf8;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            uint32_t low = at + 3 < size ? (bytes[at + 2] | static_cast<uint32_t>(bytes[at + 3]) << 8) : 0;
            if (low < 0xDC00 || low > 0xDFFF) {
                fault->reason = "the file is not UTF-16 text (a lone surrogate)";
                return kOptionsFileNotUtf8;
            }
            code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        }
        if (code == 0) {
            fault->reason = "the file holds a NUL character";
            return kOptionsFileNotUtf8;
        }
        if (code < 0x80) {
            out[written++] = static_cast<char>(code);
        } else if (code < 0x800) {
            out[written++] = static_cast<char>(0xC0 | code >> 6);
            out[written++] = static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out[written++] = static_cast<char>(0xE0 | code >> 12);
            out[written++] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out[written++] = static_cast<char>(0x80 | (code & 0x3F));
        } else {  // from two units, four bytes: within the room of two
            out[written++] = static_cast<char>(0xF0 | code >> 18);
            out[written++] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out[written++] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out[written++] = static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    *out_size = written;
    return 0;
}

}  // namespace

uint32_t parse_options_file(char* text, size_t size, int* option_count, OptionsFileFault* fault,
                            uint32_t* option_lines)
{
    *fault = OptionsFileFault{};
    if (size > kOptionsFileMaxBytes) {
        fault->reason = "the file is larger than 64 KiB";
        return kOptionsFileTooLarge;
    }
    return parse_utf8_text(text, size, option_count, fault, option_lines);
}

bool begins_with_utf16le_mark(const char* bytes, size_t size)
{
    return size >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE;
}

uint32_t parse_utf16_options_file(const char* bytes, size_t size, char** text, int* option_count,
                                  OptionsFileFault* fault, uint32_t* option_lines)
{
    *fault = OptionsFileFault{};
    *text = nullptr;
    if (size > kOptionsFileMaxBytes) {
        fault->reason = "the file is larger than 64 KiB";
        return kOptionsFileTooLarge;
    }
    if (!begins_with_utf16le_mark(bytes, size)) {
        fault->reason = "the file is not UTF-16 text (no byte-order mark)";
        return kOptionsFileNotUtf8;
    }
    // Each unit of two bytes gives at most three bytes of UTF-8, and the
    // parse needs one byte more behind the text.
    size_t units = (size - 2) / 2 + 1;
    char* converted = static_cast<char*>(malloc(units * 3 + 1));
    if (converted == nullptr) {
        fault->reason = "no memory for its text";
        return kOptionsFileNoMemory;
    }
    size_t converted_size = 0;
    uint32_t code = utf16le_to_utf8(reinterpret_cast<const unsigned char*>(bytes) + 2, size - 2, converted,
                                    &converted_size, fault);
    if (code == 0)
        code = parse_utf8_text(converted, converted_size, option_count, fault, option_lines);
    if (code != 0) {
        free(converted);
        return code;
    }
    *text = converted;
    return 0;
}
