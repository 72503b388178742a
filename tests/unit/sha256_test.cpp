// SHA-256 against the standard's examples and at the padding's edges, and
// the reading of a digest written in hexadecimal.
#include <gtest/gtest.h>

#include <string>

#include "case_names.h"
#include "sha256.h"

namespace {

// Checks SHA-256 in both directions: one suite hashes a message and compares the digest as
// hexadecimal text, the other parses hexadecimal text and compares the bytes it yields. Both turn
// bytes into text through hex_of, which writes the high four bits before the low four, so byte
// 0xba gives "ba". Its digits are lower case, so the expected constants must be lower case as
// well.
std::string hex_of(const unsigned char digest[kSha256Size])
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < kSha256Size; ++i) {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

struct DigestCase {
    const char* name;
    std::string message;
    const char* digest;
};

// GoogleTest finds this through the namespace of DigestCase, so it must stay beside the type. A
// failure then shows the name instead of the object's raw bytes.
void PrintTo(const DigestCase& c, std::ostream* os) { *os << c.name; }

class Sha256Digest : public testing::TestWithParam<DigestCase> {};

TEST_P(Sha256Digest, IsTheStandardOne)
{
    const DigestCase& c = GetParam();
    unsigned char digest[kSha256Size];
    // The length is passed separately, so the terminating NUL is not hashed and the empty message
    // goes in as length 0.
    sha256_of(reinterpret_cast<const unsigned char*>(c.message.data()), c.message.size(), digest);
    EXPECT_EQ(hex_of(digest), c.digest);
}

// Padding adds at least one byte 0x80 and an eight-byte length to the message. With 55 letters
// that makes 55 + 1 + 8 = 64, one full block; 56 letters spill into a second. Likewise 119 fills
// two blocks and 120 needs a third.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sha256Digest,
    testing::Values(
        // The standard's examples.
        DigestCase{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestCase{"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestCase{"TwoBlocks448Bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        DigestCase{"896Bits",
                   "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
                   "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        DigestCase{"AMillionA", std::string(1000000, 'a'),
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // Where the length still fits into the last block and where it
        // needs one more.
        DigestCase{"A55", std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        DigestCase{"A56", std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        DigestCase{"A63", std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        DigestCase{"A64", std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        DigestCase{"A119", std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        DigestCase{"A120", std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"}),
    PrintedCaseName());

struct HexCase {
    const char* name;
    std::string text;
    bool read;
};

void PrintTo(const HexCase& c, std::ostream* os) { *os << c.name; }

class Sha256Hex : public testing::TestWithParam<HexCase> {};

const char kAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST_P(Sha256Hex, ReadsSixtyFourDigitsOnly)
{
    const HexCase& c = GetParam();
    unsigned char digest[kSha256Size];
    // ASSERT ends the test on a wrong answer, so the digest is not read below after an unexpected
    // refusal.
    ASSERT_EQ(sha256_from_hex(c.text.c_str(), digest), c.read);
    if (c.read) {
        // Upper-case input also compares equal to kAbc, since hex_of writes lower case.
        EXPECT_EQ(hex_of(digest), kAbc);
    }
}

// Replaces one character and keeps the length at 64, so a refusal must come from the character
// itself. The index must be below 64.
std::string with(size_t at, char c)
{
    std::string text = kAbc;
    text[at] = c;
    return text;
}

// Prefix0x drops two digits to make room for "0x": 2 + 62 is still 64 characters, so a check of
// the length alone would let it through.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sha256Hex,
    testing::Values(HexCase{"Lower", kAbc, true},
                    HexCase{"Upper", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", true},
                    HexCase{"Empty", "", false}, HexCase{"SixtyThree", std::string(kAbc, 63), false},
                    HexCase{"SixtyFive", std::string(kAbc) + "0", false},
                    HexCase{"HundredTwentyEight", std::string(kAbc) + kAbc, false},
                    HexCase{"LetterG", with(10, 'g'), false}, HexCase{"LastDigitG", with(63, 'G'), false},
                    HexCase{"Space", with(0, ' '), false}, HexCase{"Prefix0x", "0x" + std::string(kAbc, 62), false},
                    HexCase{"TrailingNewline", std::string(kAbc) + "\n", false}),
    PrintedCaseName());

}  // namespace
