// A Java runtime's version from its release file: what is read, and what
// is unknown, never past the bytes given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "java_version.h"

namespace {

// Runs parse_release_file over small release files held in memory and checks the feature number
// and the version text, or that nothing was reported. Each table row goes through the one
// parameterized test, which copies the bytes to the heap first. The longer inputs are built as
// constants above the table, because they need exact lengths or embedded NULs. A separate test
// covers a key that follows a line of NUL bytes.
struct ReleaseCase {
    const char* name;
    std::string bytes;
    bool known;
    unsigned feature;
    const char* text;
};

void PrintTo(const ReleaseCase& c, std::ostream* out) { *out << c.name; }

class ReleaseFile : public testing::TestWithParam<ReleaseCase> {};

// Each case lies in a block of exactly its size, so AddressSanitizer sees
// a read past its end.
TEST_P(ReleaseFile, GivesTheVersionOrNone)
{
    const ReleaseCase& c = GetParam();
    std::vector<char> block(c.bytes.begin(), c.bytes.end());
    JavaVersion version;
    bool known = parse_release_file(block.data(), block.size(), &version);
    // Stops here on a mismatch, since the fields checked below depend on which outcome it was.
    ASSERT_EQ(known, c.known);
    if (known) {
        EXPECT_EQ(version.feature, c.feature);
        EXPECT_STREQ(version.text, c.text);
    } else {
        // The struct is only default-constructed above, so this needs JavaVersion to start with
        // feature 0 and a refused file to leave no partial result.
        EXPECT_EQ(version.feature, 0u) << "untouched";
    }
}

// Three characters and 97 more make 100, the longest quoted value the table accepts. The table
// keeps a pointer into this string, so it must live as long as the cases do.
const std::string kValue100 = "17." + std::string(97, '1');
const std::string kQuoted100 = "JAVA_VERSION=\"" + kValue100 + "\"\n";
// 3 + 98 is 101 characters, one over the limit.
const std::string kQuoted101 = "JAVA_VERSION=\"17." + std::string(98, '1') + "\"\n";
// The literal is split after \x7f because the E of ELF is a hex digit and would be read as part of
// the escape. The key stands in the middle of the first line, so it must not be found.
const char kBinaryBytes[] = "\x7f" "ELF\0\0\x01\x02JAVA_VERSION=\"17\"\n\xff\xfe\0";
// Built with a length, as the bytes hold NULs. The - 1 drops only the literal's own terminator and
// keeps the written \0.
const std::string kBinary(kBinaryBytes, sizeof kBinaryBytes - 1);
// The key starts at offset 20,001. The case that cuts this at kReleaseFileReadBytes expects no
// version, so it holds only while that constant stays below the end of the version line.
const std::string kLateInHugeFile = std::string(20000, '#') + "\nJAVA_VERSION=\"17.0.9\"\n";

// With a leading 1 the second number is the feature: "1.8.0_392" gives 8, and "1.0.2" is refused
// because that number is 0. Otherwise the first number counts, up to the first non-digit, so
// "9-ea" gives 9.
INSTANTIATE_TEST_SUITE_P(
    Files, ReleaseFile,
    testing::Values(
        ReleaseCase{"Current", "IMPLEMENTOR=\"Eclipse Adoptium\"\nJAVA_VERSION=\"17.0.9\"\nOS_NAME=\"Windows\"\n", true,
                    17, "17.0.9"},
        ReleaseCase{"OldScheme", "JAVA_VERSION=\"1.8.0_392\"\r\nOS_ARCH=\"amd64\"\r\n", true, 8, "1.8.0_392"},
        ReleaseCase{"OldSchemeWithBuild", "JAVA_VERSION=\"1.8.0_392-b08\"", true, 8, "1.8.0_392-b08"},
        ReleaseCase{"EarlyAccess", "JAVA_VERSION=\"9-ea\"\n", true, 9, "9-ea"},
        ReleaseCase{"BuildAndLts", "JAVA_VERSION=\"21.0.1+12-LTS\"\n", true, 21, "21.0.1+12-LTS"},
        ReleaseCase{"FeatureAlone", "JAVA_VERSION=\"25\"", true, 25, "25"},
        ReleaseCase{"Unquoted", "JAVA_VERSION=11.0.21  \n", true, 11, "11.0.21"},
        ReleaseCase{"OtherKeysFirst", "JAVA_VERSION_DATE=\"2023-10-17\"\nJAVA_VERSION=\"21\"\n", true, 21, "21"},
        ReleaseCase{"QuotedValueOf100", kQuoted100, true, 17, kValue100.c_str()},
        ReleaseCase{"QuotedValueOver100", kQuoted101, false, 0, ""},
        ReleaseCase{"NoJavaVersion", "IMPLEMENTOR=\"Oracle\"\nOS_NAME=\"Windows\"\n", false, 0, ""},
        ReleaseCase{"Empty", "", false, 0, ""},
        ReleaseCase{"KeyAtTheVeryEnd", "JAVA_VERSION=", false, 0, ""},
        ReleaseCase{"LoneQuote", "JAVA_VERSION=\"", false, 0, ""},
        ReleaseCase{"UnclosedQuote", "JAVA_VERSION=\"17.0.9", false, 0, ""},
        ReleaseCase{"EmptyValue", "JAVA_VERSION=\"\"\n", false, 0, ""},
        ReleaseCase{"NotAVersion", "JAVA_VERSION=\"seventeen\"\n", false, 0, ""},
        ReleaseCase{"FeatureZero", "JAVA_VERSION=\"0.9\"\n", false, 0, ""},
        ReleaseCase{"OldSchemeZero", "JAVA_VERSION=\"1.0.2\"\n", false, 0, ""},
        ReleaseCase{"TooManyDigits", "JAVA_VERSION=\"12345\"\n", false, 0, ""},
        ReleaseCase{"BlankInside", "JAVA_VERSION=\"17 LTS\"\n", false, 0, ""},
        ReleaseCase{"OnlyTheFirstLineCounts", "JAVA_VERSION=\"x\"\nJAVA_VERSION=\"17\"\n", false, 0, ""},
        ReleaseCase{"KeyNotAtLineStart", " JAVA_VERSION=\"17\"\n", false, 0, ""},
        ReleaseCase{"Binary", kBinary, false, 0, ""},
        ReleaseCase{"BeyondTheBytesRead", kLateInHugeFile.substr(0, kReleaseFileReadBytes), false, 0, ""}),
    [](const testing::TestParamInfo<ReleaseCase>& info) { return std::string(info.param.name); });

// The length 25 is 3 bytes before the key and 22 for its line. Without it the string would end at
// the first NUL and be empty.
TEST(JavaVersion, ABinaryLineWithTheKeyIsReadOnlyThere)
{
    // The key after a NUL on its own line is still found: lines, not C strings.
    std::string bytes("\0\0\nJAVA_VERSION=\"17.0.2\"\n", 25);
    JavaVersion version;
    ASSERT_TRUE(parse_release_file(bytes.data(), bytes.size(), &version));
    EXPECT_EQ(version.feature, 17u);
}

}  // namespace
