// The runtime host's command line: the channel option the supervisor
// writes and the host reads back.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "channel.h"

namespace {

// Checks both sides of the channel option. The table drives read_channel_option over command tails
// and checks whether a channel was named, its 32-bit value and where the application's arguments
// begin. host_line wraps make_host_command_line, so that the built lines can be compared
// literally. The last test joins the two: a built line is cut after the program name and read
// back, so writer and reader must agree on the format.
struct ReadCase {
    const char* name;
    const char* tail;
    bool named;
    int32_t value;
    const char* rest;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChannelOptionText : public testing::TestWithParam<ReadCase> {};

TEST_P(ChannelOptionText, GivesTheHandleValueAndTheApplicationArguments)
{
    const ReadCase& c = GetParam();
    // A marker that no case expects as a value, so a write on the "no option" path shows up.
    int32_t value = 12345;
    const char* rest = nullptr;
    EXPECT_EQ(read_channel_option(c.tail, &value, &rest), c.named);
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ(rest, c.rest);
    if (c.named)
        EXPECT_EQ(value, c.value);
    else
        EXPECT_EQ(value, 12345) << "no option, no value written";
}

// The rest differs among the refused cases. Leading blanks are skipped even without an option ("
// -a b" gives "-a b"), a bare "--channel=" at the end is handed back whole, but with a blank
// behind it the word is dropped and that blank kept: " 5 c".
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelOptionText,
    testing::Values(ReadCase{"Empty", "", false, 0, ""},
                    ReadCase{"ArgumentsOnly", "  -a b", false, 0, "-a b"},
                    ReadCase{"Plain", "--channel=1234 -a b", true, 1234, "-a b"},
                    ReadCase{"AnyCase", "\t--CHANNEL=56\t x", true, 56, "x"},
                    ReadCase{"NoArguments", "--channel=7", true, 7, ""},
                    ReadCase{"Negative", "--channel=-2 y", true, -2, "y"},
                    ReadCase{"Plus", "--channel=+9 y", true, 9, "y"},
                    // Wraps like a 32-bit value: 2^32 + 5, and past the top.
                    ReadCase{"Wraps", "--channel=4294967301 y", true, 5, "y"},
                    ReadCase{"PastTheTop", "--channel=2147483648 y", true, INT32_MIN, "y"},
                    // The number ends at the first non-digit; the word at white space.
                    ReadCase{"TrailingLetters", "--channel=12ab c", true, 12, "c"},
                    ReadCase{"NoDigits", "--channel=x c", true, 0, "c"},
                    // Nothing after the word, or white space right after it: no value.
                    ReadCase{"WordAlone", "--channel=", false, 0, "--channel="},
                    ReadCase{"BlankAfterWord", "--channel= 5 c", false, 0, " 5 c"},
                    ReadCase{"OtherWord", "--channels=5 c", false, 0, "--channels=5 c"},
                    ReadCase{"NotLeading", "a --channel=5", false, 0, "a --channel=5"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// Takes over the malloc'ed line and frees it. A null line fails the check but becomes "", so the
// caller's comparison still runs.
std::string host_line(int32_t value, const char* tail)
{
    char* line = make_host_command_line(value, tail);
    EXPECT_NE(line, nullptr);
    std::string text = line != nullptr ? line : "";
    free(line);
    return text;
}

TEST(HostCommandLine, IsThePlaceholderTheOptionAndTheTail)
{
    EXPECT_EQ(host_line(1234, "-a \"b c\""), "run.exe --channel=1234 -a \"b c\"");
    // A null tail reads like an empty one, and the blank after the number stays in both.
    EXPECT_EQ(host_line(0, nullptr), "run.exe --channel=0 ");
    EXPECT_EQ(host_line(INT32_MIN, "x"), "run.exe --channel=-2147483648 x");
    EXPECT_EQ(host_line(INT32_MAX, ""), "run.exe --channel=2147483647 ");
}

TEST(HostCommandLine, ReadsBackAsTheValueAndTheTail)
{
    const int32_t values[] = {1, 0x7ffc, -1, INT32_MIN, INT32_MAX};
    for (int32_t value : values) {
        // "run.exe " takes eight characters, so the read below starts at index 8, on the option
        // itself.
        std::string line = host_line(value, "-Dx=1 \"two words\"");
        int32_t read = 0;
        const char* rest = nullptr;
        // The host's command tail is what follows the program name.
        ASSERT_TRUE(read_channel_option(line.c_str() + line.find(' ') + 1, &read, &rest)) << line;
        EXPECT_EQ(read, value);
        EXPECT_STREQ(rest, "-Dx=1 \"two words\"");
    }
}

}  // namespace
