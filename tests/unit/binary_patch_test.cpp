// Patch numbers: sign and magnitude, refused beyond 31 bits; the applier's
// work on control blocks of many triples, idle or small.
#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

using Bytes = std::vector<unsigned char>;

// A patch number, as the header's table writes it.
void append_number(Bytes* into, int64_t value)
{
    uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        into->push_back(static_cast<unsigned char>(magnitude >> (8 * i)));
    if (value < 0)
        into->back() |= 0x80;
}

Bytes bzip2(const Bytes& data)
{
    Bytes out(data.size() + data.size() / 100 + 600);
    unsigned length = static_cast<unsigned>(out.size());
    char none = 0;  // libbzip2 takes no null source, even for no bytes
    char* source = data.empty() ? &none : reinterpret_cast<char*>(const_cast<unsigned char*>(data.data()));
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &length, source,
                                       static_cast<unsigned>(data.size()), 9, 0, 0),
              BZ_OK);
    out.resize(length);
    return out;
}

struct Triple {
    int32_t add, insert, step;
};

// A BSDIFF40 patch of the triples, with the difference and extra bytes.
Bytes make_patch(int32_t new_size, const std::vector<Triple>& triples, const Bytes& difference, const Bytes& extra)
{
    Bytes control;
    for (const Triple& t : triples) {
        append_number(&control, t.add);
        append_number(&control, t.insert);
        append_number(&control, t.step);
    }
    Bytes blocks[3] = {bzip2(control), bzip2(difference), bzip2(extra)};
    Bytes patch = {'B', 'S', 'D', 'I', 'F', 'F', '4', '0'};
    append_number(&patch, static_cast<int64_t>(blocks[0].size()));
    append_number(&patch, static_cast<int64_t>(blocks[1].size()));
    append_number(&patch, new_size);
    for (const Bytes& block : blocks)
        patch.insert(patch.end(), block.begin(), block.end());
    return patch;
}

void write_file(const std::string& path, const Bytes& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    EXPECT_EQ(fclose(file), 0);
}

// The file's bytes; false when it cannot be opened.
bool read_file(const std::string& path, Bytes* bytes)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    bytes->clear();
    int c;
    while ((c = fgetc(file)) != EOF)
        bytes->push_back(static_cast<unsigned char>(c));
    fclose(file);
    return true;
}

// Runs of triples, repeated: `count` times the pattern.
std::vector<Triple> repeated(const std::vector<Triple>& pattern, int count)
{
    std::vector<Triple> triples;
    for (int i = 0; i < count; ++i)
        triples.insert(triples.end(), pattern.begin(), pattern.end());
    return triples;
}

std::vector<Triple> joined(std::vector<Triple> first, const std::vector<Triple>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

const int kOldSize = 4000;

// The old file: bytes 0, 1, 2, ... modulo 251.
Bytes old_content()
{
    Bytes old(kOldSize);
    for (int i = 0; i < kOldSize; ++i)
        old[i] = static_cast<unsigned char>(i % 251);
    return old;
}

struct ControlCase {
    const char* name;
    std::vector<Triple> triples;
    int32_t new_size;
    PatchStep step;  // none: applied, with the old bytes (zero differences)
                     // and 'x' inserts in the triples' order
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

// What the triples make of old_content(), with zero difference bytes and
// inserts of 'x': the expectation, built from the triples' meaning.
Bytes expected_content(const ControlCase& c)
{
    Bytes old = old_content(), out;
    int64_t old_position = 0;
    for (const Triple& t : c.triples) {
        for (int32_t i = 0; i < t.add; ++i, ++old_position)
            out.push_back(old_position >= 0 && old_position < kOldSize ? old[old_position] : 0);
        out.insert(out.end(), t.insert, 'x');
        old_position += t.step;
    }
    out.resize(c.new_size);
    return out;
}

class ControlTriples : public testing::TestWithParam<ControlCase> {};

TEST_P(ControlTriples, AreAppliedOrRefusedByWhatTheyWrite)
{
    const ControlCase& c = GetParam();
    std::string folder = testing::TempDir(), base = folder + "control-" + c.name;
    std::string old_path = base + ".old", new_path = base + ".new", patch_path = base + ".patch";
    int64_t added = 0, inserted = 0;
    for (const Triple& t : c.triples) {
        added += t.add;
        inserted += t.insert;
    }
    write_file(old_path, old_content());
    write_file(patch_path, make_patch(c.new_size, c.triples, Bytes(static_cast<size_t>(added), 0),
                                      Bytes(static_cast<size_t>(inserted), 'x')));
    remove(new_path.c_str());

    PatchStep step = PatchStep::none;
    EXPECT_EQ(apply_binary_patch(PatchRequest{old_path.c_str(), new_path.c_str(), patch_path.c_str()}, &step),
              c.step == PatchStep::none ? 0 : 1);
    EXPECT_EQ(step, c.step);
    Bytes written;
    bool exists = read_file(new_path, &written);
    if (c.step == PatchStep::none) {
        EXPECT_TRUE(exists);
        EXPECT_EQ(written, expected_content(c));
    } else {
        EXPECT_FALSE(exists) << "a refused patch leaves nothing at the new path";
    }
    remove(old_path.c_str());
    remove(new_path.c_str());
    remove(patch_path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlTriples,
    testing::Values(
        // A control block of idle triples only: refused at once, not read
        // to its end (200,000 here; a block of 55 KB holds billions).
        ControlCase{"OnlyIdleTriples", repeated({{0, 0, 0}}, 200000), 10, PatchStep::stalled},
        ControlCase{"IdleStepsOnly", repeated({{0, 0, 7}, {0, 0, -7}}, 100000), 10, PatchStep::stalled},
        // Idle triples at the start, up to the allowance and one past it.
        ControlCase{"SixtyFourIdleThenData", joined(repeated({{0, 0, 1}}, 64), {{10, 0, 0}}), 10, PatchStep::none},
        ControlCase{"SixtyFiveIdleThenData", joined(repeated({{0, 0, 1}}, 65), {{10, 0, 0}}), 10,
                    PatchStep::stalled},
        // Idle triples between writing ones earn their way, however many.
        ControlCase{"AnIdleTripleAfterEachWrite", repeated({{1, 0, 0}, {0, 0, 2}}, 1500), 1500, PatchStep::none},
        ControlCase{"WritesThenIdleToTheEnd", joined(repeated({{1, 0, 0}}, 5), repeated({{0, 0, 0}}, 100000)), 10,
                    PatchStep::stalled},
        // Many small triples, each a byte of the old file and an insert.
        ControlCase{"ManySmallTriples", repeated({{1, 1, 0}}, 20000), 40000, PatchStep::none},
        ControlCase{"ManySmallTriplesSteppingBack", repeated({{2, 1, -1}}, 12000), 36000, PatchStep::none},
        // The control block ends before the new size: broken, as before.
        ControlCase{"EndsBeforeTheNewSize", repeated({{1, 1, 0}}, 100), 400, PatchStep::control_block}),
    PrintedCaseName());

}  // namespace
