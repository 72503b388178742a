// Patch numbers: sign and magnitude, refused beyond 31 bits.
#include <gtest/gtest.h>

#include <cstdint>

#include "binary_patch.h"
#include "case_names.h"

namespace {

struct NumberCase {
    unsigned char bytes[8];
    int result;     // 0 decoded, 1 refused
    int32_t value;  // when decoded
};

// How the case reads in test listings and failures.
void PrintTo(const NumberCase& c, std::ostream* os)
{
    static const char digits[] = "0123456789ABCDEF";
    *os << "bytes";
    for (unsigned char b : c.bytes)
        *os << ' ' << digits[b >> 4] << digits[b & 15];
}

class PatchNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(PatchNumber, DecodesInRangeAndRefusesTheRest)
{
    const NumberCase& c = GetParam();
    int32_t value = 12345;
    EXPECT_EQ(decode_patch_number(c.bytes, &value), c.result);
    if (c.result == 0) {
        EXPECT_EQ(value, c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatchNumber,
    testing::Values(NumberCase{{0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
                    NumberCase{{0, 0, 0, 0, 0, 0, 0, 0x80}, 0, 0},  // negative zero
                    NumberCase{{0x2A, 0, 0, 0, 0, 0, 0, 0}, 0, 42},
                    NumberCase{{0x2A, 0, 0, 0, 0, 0, 0, 0x80}, 0, -42},
                    NumberCase{{0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0}, 0, 0x01020304},
                    NumberCase{{0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}, 0, INT32_MAX},
                    NumberCase{{0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0x80}, 0, -INT32_MAX},
                    NumberCase{{0, 0, 0, 0x80, 0, 0, 0, 0}, 1, 0},        // bit 31: 2^31
                    NumberCase{{0, 0, 0, 0x80, 0, 0, 0, 0x80}, 1, 0},     // -2^31 is out of range too
                    NumberCase{{5, 0, 0, 0, 1, 0, 0, 0}, 1, 0},           // 2^32 + 5, not 5
                    NumberCase{{5, 0, 0, 0, 0, 0, 0x01, 0}, 1, 0},        // bit 48
                    NumberCase{{5, 0, 0, 0, 0, 0, 0, 0x40}, 1, 0},        // bit 62
                    NumberCase{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1, 0}),
    PrintedCaseName());

TEST(ApplyBinaryPatch, NeedsAllThreePaths)
{
    const PatchRequest missing[] = {{nullptr, "b", "c"}, {"a", nullptr, "c"}, {"a", "b", nullptr}};
    for (const PatchRequest& request : missing) {
        PatchStep step = PatchStep::none;
        EXPECT_EQ(apply_binary_patch(request, &step), 1);
        EXPECT_EQ(step, PatchStep::arguments);
    }
}

TEST(ApplyBinaryPatch, NamesTheStepThatFailed)
{
    PatchStep step = PatchStep::none;
    EXPECT_EQ(apply_binary_patch(PatchRequest{"a", "b", "no-such-patch-file"}, &step), 1);
    EXPECT_EQ(step, PatchStep::read_patch) << "the patch is the first file read";
}

}  // namespace
