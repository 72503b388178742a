// The text of options files, and options written into a command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_names.h"
#include "expected_options.h"
#include "option_quoting.h"
#include "options_file_text.h"

namespace {

struct Parsed {
    uint32_t code = 0;
    uint32_t line = 0;
    std::vector<std::string> options;
};

// Parses `bytes` in a block of exactly size + 1 bytes, as the contract
// allows, so that AddressSanitizer sees any access beyond it.
Parsed parse(const std::string& bytes)
{
    std::vector<char> block(bytes.begin(), bytes.end());
    block.push_back('\x7f');
    Parsed result;
    int count = -1;
    OptionsFileFault fault;
    result.code = parse_options_file(block.data(), bytes.size(), &count, &fault);
    result.line = fault.line;
    if (result.code != 0) {
        EXPECT_NE(fault.reason, nullptr);
        return result;
    }
    const char* at = block.data();
    for (int i = 0; i < count; ++i, at += strlen(at) + 1)
        result.options.push_back(at);
    return result;
}

std::string lines(int count, const char* prefix)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += prefix + std::to_string(i) + "\n";
    return text;
}

std::vector<std::string> numbered(int count, const char* prefix)
{
    std::vector<std::string> options;
    for (int i = 1; i <= count; ++i)
        options.push_back(prefix + std::to_string(i));
    return options;
}

struct FileCase {
    const char* name;
    std::string bytes;
    uint32_t code;
    uint32_t line;
    std::vector<std::string> options;
};

void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

class OptionsFile : public testing::TestWithParam<FileCase> {};

TEST_P(OptionsFile, GivesItsOptionsOrIsRefusedWhole)
{
    Parsed parsed = parse(GetParam().bytes);
    EXPECT_EQ(parsed.code, GetParam().code);
    EXPECT_EQ(parsed.line, GetParam().line);
    EXPECT_EQ(parsed.options, GetParam().options);
}

const std::string kLongest(kOptionsFileMaxLineBytes, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsFile,
    testing::Values(
        FileCase{"Empty", "", 0, 0, {}},
        FileCase{"CommentsAndEmptyLines", "# memory\n\n   # indented\n\t\n", 0, 0, {}},
        FileCase{"OneOptionWithoutLineEnd", "-Xmx512m", 0, 0, {"-Xmx512m"}},
        FileCase{"LineFeeds", "-Xmx1g\n-Dx=1\n", 0, 0, {"-Xmx1g", "-Dx=1"}},
        FileCase{"CrLf", "-Xmx1g\r\n# c\r\n-Dx=1\r\n", 0, 0, {"-Xmx1g", "-Dx=1"}},
        FileCase{"ByteOrderMark", "\xEF\xBB\xBF-Xss2m\n", 0, 0, {"-Xss2m"}},
        FileCase{"MarkNotAtTheStartIsAnOptionsByte", "-Dx=\xEF\xBB\xBF\n", 0, 0, {"-Dx=\xEF\xBB\xBF"}},
        FileCase{"BlanksAround", " \t-Xmx1g \t\r\n", 0, 0, {"-Xmx1g"}},
        FileCase{"BlanksInsideStay", "-Dgreeting=two  words\t here \n", 0, 0, {"-Dgreeting=two  words\t here"}},
        FileCase{"HashInsideAnOption", "-Dtag=#1\n", 0, 0, {"-Dtag=#1"}},
        FileCase{"QuotesAndBackslashes", "-Dq=say \"hi\" C:\\dir\\\n", 0, 0, {"-Dq=say \"hi\" C:\\dir\\"}},
        FileCase{"NonAsciiUtf8", "-Dcity=Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80\n", 0, 0,
                 {"-Dcity=Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80"}},
        FileCase{"SixtyFourOptions", lines(64, "-Dp"), 0, 0, numbered(64, "-Dp")},
        FileCase{"SixtyFiveOptions", lines(65, "-Dp"), kOptionsFileInvalid, 65, {}},
        FileCase{"SixtyFourOptionsAndComments", "# a\n" + lines(64, "-Dp") + "# b\n\n", 0, 0, numbered(64, "-Dp")},
        FileCase{"LineOf4KiB", "-D" + kLongest.substr(2) + "\r\n", 0, 0, {"-D" + kLongest.substr(2)}},
        FileCase{"LineOf4KiBAndOne", "-D" + kLongest.substr(1) + "\n", kOptionsFileInvalid, 1, {}},
        FileCase{"LongBlankLine", "-Xmx1g\n" + std::string(kOptionsFileMaxLineBytes + 1, ' ') + "\n",
                 kOptionsFileInvalid, 2, {}},
        FileCase{"Latin1Byte", "-Dcity=Z\xFCrich\n", kOptionsFileNotUtf8, 0, {}},
        FileCase{"CutOffSequence", "-Xmx1g\n-Dx=\xE2\x82", kOptionsFileNotUtf8, 0, {}},
        FileCase{"OverlongSlash", "-Dx=\xC0\xAF\n", kOptionsFileNotUtf8, 0, {}},
        FileCase{"Surrogate", "-Dx=\xED\xA0\x80\n", kOptionsFileNotUtf8, 0, {}},
        FileCase{"AboveUnicode", "-Dx=\xF4\x90\x80\x80\n", kOptionsFileNotUtf8, 0, {}},
        FileCase{"NulByte", std::string("-Dx=a\0b\n", 8), kOptionsFileNotUtf8, 0, {}},
        FileCase{"MainClassWord", "-Xmx1g\ncom.example.Main\n", kOptionsFileInvalid, 2, {}},
        FileCase{"ClassPathWord", "-cp\n-Dx=1\n", kOptionsFileInvalid, 1, {}},
        FileCase{"OwnProperty", "-Djava.class.path=other.jar\n", kOptionsFileInvalid, 1, {}},
        FileCase{"ArgumentFile", "@more.txt\n", kOptionsFileInvalid, 1, {}},
        // The runtime would read these files with none of the rules above.
        FileCase{"VmOptionsFile", "-Xmx1g\n-XX:VMOptionsFile=C:\\more.vmoptions\n", kOptionsFileInvalid, 2, {}},
        FileCase{"FlagsFile", "# tuning\n-XX:Flags=.hotspotrc\n-Xmx1g\n", kOptionsFileInvalid, 2, {}}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// Where each option was, for the refused-options box: its line in the file,
// past the byte-order mark, comments, blank lines and CR LF line ends.
TEST(OptionsFile, GivesTheLineOfEachOption)
{
    std::string bytes = "\xEF\xBB\xBF# heap\r\n-Xmx1g\r\n\r\n   \n  -Da=1  \n# end\n-ea";
    std::vector<char> block(bytes.begin(), bytes.end());
    block.push_back('\0');
    int count = -1;
    OptionsFileFault fault;
    uint32_t lines[kOptionsFileMaxOptions] = {};
    ASSERT_EQ(parse_options_file(block.data(), bytes.size(), &count, &fault, lines), 0u);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<uint32_t>(lines, lines + count), (std::vector<uint32_t>{2, 5, 7}));
}

TEST(OptionsFile, ALargerFileIsRefusedBeforeItsBytesAreRead)
{
    std::string bytes;
    while (bytes.size() < kOptionsFileMaxBytes)
        bytes += std::string(63, '#') + "\n";
    EXPECT_EQ(parse(bytes).code, 0u) << "64 KiB of comments is in bounds";
    bytes.push_back('#');
    Parsed parsed = parse(bytes);
    EXPECT_EQ(parsed.code, kOptionsFileTooLarge);
    EXPECT_EQ(parsed.line, 0u);
}

// UTF-16 LE of the UTF-8 `text` (BMP and pairs), with its byte-order mark.
std::string utf16le(const std::string& text, bool mark = true)
{
    std::string bytes = mark ? std::string("\xFF\xFE") : std::string();
    for (size_t at = 0; at < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[at]);
        size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t i = 1; i < length; ++i)
            code = code << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        at += length;
        auto unit = [&bytes](uint32_t u) {
            bytes.push_back(static_cast<char>(u & 0xFF));
            bytes.push_back(static_cast<char>(u >> 8));
        };
        if (code >= 0x10000) {
            unit(0xD800 + ((code - 0x10000) >> 10));
            unit(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            unit(code);
        }
    }
    return bytes;
}

// Parses UTF-16 `bytes` from a block of exactly their size.
Parsed parse_utf16(const std::string& bytes)
{
    std::vector<char> block(bytes.begin(), bytes.end());
    Parsed result;
    int count = -1;
    OptionsFileFault fault;
    char* text = nullptr;
    result.code = parse_utf16_options_file(block.data(), block.size(), &text, &count, &fault);
    result.line = fault.line;
    if (result.code != 0) {
        EXPECT_NE(fault.reason, nullptr);
        EXPECT_EQ(text, nullptr);
        return result;
    }
    const char* at = text;
    for (int i = 0; i < count; ++i, at += strlen(at) + 1)
        result.options.push_back(at);
    free(text);
    return result;
}

class Utf16OptionsFile : public testing::TestWithParam<FileCase> {};

TEST_P(Utf16OptionsFile, IsReadUnderTheSameRules)
{
    Parsed parsed = parse_utf16(GetParam().bytes);
    EXPECT_EQ(parsed.code, GetParam().code);
    EXPECT_EQ(parsed.line, GetParam().line);
    EXPECT_EQ(parsed.options, GetParam().options);
}

std::string repeated(const char* piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}
const std::string kLongUtf8Line = "-Dx" + repeated("\xC3\xA9", 2047) + "\n";
const std::string kLoneHigh = std::string("\xFF\xFE-\0D\0x\0=\0", 10) + std::string("\x00\xD8\n\0", 4);
const std::string kLoneLow = std::string("\xFF\xFE-\0D\0x\0=\0", 10) + std::string("\x00\xDC", 2);
const std::string kHighAtTheEnd = std::string("\xFF\xFE-\0D\0x\0=\0", 10) + std::string("\x3D\xD8", 2);

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16OptionsFile,
    testing::Values(
        FileCase{"Notepad", utf16le("# Brackmoor VC\r\n-Xmx1g\r\n-Dcity=Z\xC3\xBCrich\r\n"), 0, 0,
                 {"-Xmx1g", "-Dcity=Z\xC3\xBCrich"}},
        FileCase{"MarkOnly", utf16le(""), 0, 0, {}},
        FileCase{"SurrogatePair", utf16le("-Dface=\xF0\x9F\x98\x80 \xE2\x82\xAC\n"), 0, 0,
                 {"-Dface=\xF0\x9F\x98\x80 \xE2\x82\xAC"}},
        FileCase{"RefusedOptionNamesItsLine", utf16le("-Xmx1g\n-jar app.jar\n"), kOptionsFileInvalid, 2, {}},
        FileCase{"SixtyFiveOptions", utf16le(lines(65, "-Dp")), kOptionsFileInvalid, 65, {}},
        FileCase{"LineOf4KiBInUtf8", utf16le("-D" + kLongest.substr(2) + "\n"), 0, 0, {"-D" + kLongest.substr(2)}},
        // The line's bound holds for its UTF-8 form: 4,097 bytes there.
        FileCase{"LineOver4KiBInUtf8", utf16le(kLongUtf8Line), kOptionsFileInvalid, 1, {}},
        FileCase{"OddByteCount", utf16le("-Xmx1g") + "x", kOptionsFileNotUtf8, 0, {}},
        FileCase{"LoneHighSurrogate", kLoneHigh, kOptionsFileNotUtf8, 0, {}},
        FileCase{"LoneLowSurrogate", kLoneLow, kOptionsFileNotUtf8, 0, {}},
        FileCase{"HighSurrogateAtTheEnd", kHighAtTheEnd, kOptionsFileNotUtf8, 0, {}},
        FileCase{"NulCharacter", utf16le("-Dx=a") + std::string("\0\0", 2), kOptionsFileNotUtf8, 0, {}},
        FileCase{"Utf32Mark", std::string("\xFF\xFE\0\0-\0\0\0", 8), kOptionsFileNotUtf8, 0, {}},
        FileCase{"WithoutItsMark", utf16le("-Xmx1g", false), kOptionsFileNotUtf8, 0, {}}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST(Utf16OptionsFile, TheFilesBoundIsItsOwnSize)
{
    // 32,767 characters of comments and the mark: 64 KiB.
    const size_t characters = (kOptionsFileMaxBytes - 2) / 2;
    std::string text;
    while (text.size() + 64 <= characters)
        text += std::string(63, '#') + "\n";
    text += std::string(characters - text.size() - 1, '#') + "\n";
    std::string bytes = utf16le(text);
    ASSERT_EQ(bytes.size(), kOptionsFileMaxBytes + 0) << "exactly 64 KiB";
    EXPECT_EQ(parse_utf16(bytes).code, 0u);
    bytes += std::string("#\0", 2);
    EXPECT_EQ(parse_utf16(bytes).code, kOptionsFileTooLarge);
}

TEST(Utf16OptionsFile, OtherEncodingsStayRefusedAsNotUtf8)
{
    // UTF-16 BE with its mark, and UTF-16 LE without one: no UTF-16 LE mark, read as UTF-8.
    for (const std::string& bytes : {std::string("\xFE\xFF\0-\0X", 6), utf16le("-Xmx1g", false)}) {
        EXPECT_FALSE(begins_with_utf16le_mark(bytes.data(), bytes.size()));
        EXPECT_EQ(parse(bytes).code, kOptionsFileNotUtf8);
    }
}

struct OptionCase {
    const char* option;
    bool taken;
};

void PrintTo(const OptionCase& c, std::ostream* os)
{
    print_listable(c.option, os);
}

class PassedOn : public testing::TestWithParam<OptionCase> {};

TEST_P(PassedOn, OnlyWhenItLeavesTheLaunchersOwnPartsAlone)
{
    EXPECT_EQ(refused_option_reason(GetParam().option) == nullptr, GetParam().taken) << GetParam().option;
}

INSTANTIATE_TEST_SUITE_P(
    Options, PassedOn,
    testing::Values(OptionCase{"-Xmx4g", true}, OptionCase{"-XX:+UseG1GC", true}, OptionCase{"-Xss2m", true},
                    OptionCase{"-Dfile.encoding=UTF-8", true}, OptionCase{"-Dflag", true},
                    OptionCase{"-Djava.class.pathology=1", true}, OptionCase{"-verbose:gc", true},
                    OptionCase{"-ea", true}, OptionCase{"-ea:com.example...", true}, OptionCase{"-dsa", true},
                    OptionCase{"-javaagent:agent.jar=x", true}, OptionCase{"--add-opens=java.base/java.lang=ALL-UNNAMED", true},
                    OptionCase{"--enable-preview", true}, OptionCase{"-Xbootclasspath/a:extra.jar", true},
                    OptionCase{"-XX:+PrintFlagsFinal", true}, OptionCase{"-XX:ErrorFile=C:\\hs_err.log", true},
                    OptionCase{"-XX:CompileCommandFile=compile.txt", true},
                    // The runtime reads further options from the file they name.
                    OptionCase{"-XX:VMOptionsFile=more.txt", false}, OptionCase{"-XX:Flags=.hotspotrc", false},
                    OptionCase{"-XX:vmoptionsfile=more.txt", false}, OptionCase{"-XX:+Flags", false},
                    OptionCase{"-XX:VMOptionsFile", false}, OptionCase{"-Xoptionsfile=more.txt", false},
                    // java.exe would read the next word as their value, or run something else.
                    OptionCase{"-cp", false}, OptionCase{"-classpath", false}, OptionCase{"--class-path=x", false},
                    OptionCase{"-jar", false}, OptionCase{"-m", false}, OptionCase{"--module=a/b", false},
                    OptionCase{"--add-opens", false}, OptionCase{"--source=21", false}, OptionCase{"-version", false},
                    OptionCase{"-X", false}, OptionCase{"-D", false}, OptionCase{"-D=x", false},
                    OptionCase{"-eax", false}, OptionCase{"-javaagent:", false}, OptionCase{"@args.txt", false},
                    OptionCase{"quillmere.launcher.Quillmere", false}, OptionCase{"-Djava.class.path", false}),
    PrintedCaseName());

TEST(PassedOn, NoneOfTheLaunchersOwnOptionsEverAgain)
{
    for (const std::string& own : expected_jvm_options("C:\\App\\native"))
        EXPECT_NE(refused_option_reason(own.c_str()), nullptr) << own;
}

// How java.exe and CommandLineToArgvW split the arguments after the
// program name: blanks separate outside quotes; 2n backslashes before a
// quote give n and the quote toggles, 2n+1 give n and a literal quote.
std::vector<std::string> split_arguments(const std::string& line)
{
    std::vector<std::string> arguments;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i == line.size())
            break;
        std::string argument;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1)
                    argument += '"';
                else if (quoted && i + 1 < line.size() && line[i + 1] == '"')
                    argument += '"', ++i;  // "" inside quotes: a quote
                else
                    quoted = !quoted;
                ++i;
            } else {
                argument.append(backslashes, '\\');
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')))
                    argument += line[i++];
            }
        }
        arguments.push_back(argument);
    }
    return arguments;
}

struct QuoteCase {
    const char* option;
    const char* written;
};

void PrintTo(const QuoteCase& c, std::ostream* os)
{
    print_listable(c.option, os);
}

class Quoting : public testing::TestWithParam<QuoteCase> {};

TEST_P(Quoting, GivesOneArgumentThatSplitsBackToTheOption)
{
    const char* option = GetParam().option;
    std::string written(quoted_option_length(option) + 1, '#');
    char* end = write_quoted_option(&written[0], option);
    EXPECT_EQ(static_cast<size_t>(end - written.data()), written.size() - 1) << "the length it announced";
    written.pop_back();
    EXPECT_EQ(written, GetParam().written);
    // Between neighbours, as in the launcher's command line.
    EXPECT_EQ(split_arguments("-Dbefore=1 " + written + " quillmere.launcher.Quillmere"),
              (std::vector<std::string>{"-Dbefore=1", option, "quillmere.launcher.Quillmere"}));
}

INSTANTIATE_TEST_SUITE_P(
    Options, Quoting,
    testing::Values(QuoteCase{"-Xmx1g", "-Xmx1g"}, QuoteCase{"-Dpath=C:\\dir\\", "-Dpath=C:\\dir\\"},
                    QuoteCase{"-Dgreeting=two words", "\"-Dgreeting=two words\""},
                    QuoteCase{"-Dtab=a\tb", "\"-Dtab=a\tb\""},
                    QuoteCase{"-Dpath=C:\\Two Words\\", "\"-Dpath=C:\\Two Words\\\\\""},
                    QuoteCase{"-Dq=say \"hi\"", "\"-Dq=say \\\"hi\\\"\""},
                    QuoteCase{"-Dq=\\\"", "\"-Dq=\\\\\\\"\""},
                    QuoteCase{"-Dq=a\\\\ b\\\\", "\"-Dq=a\\\\ b\\\\\\\\\""},
                    QuoteCase{"-Dq=\" quillmere.Other \"", "\"-Dq=\\\" quillmere.Other \\\"\""}),
    PrintedCaseName());

}  // namespace
