// Payload extraction on good and bad streams, through payload-probe, which
// hands a file's bytes to setup's extraction as its payload resource. A
// failure must leave no package file behind; a success must write the
// decoded bytes exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "programs.h"

namespace {


struct Outcome {
    std::string result;
    std::string recorded;
    std::vector<std::wstring> left;  // files in the package's directory afterwards
    std::string package;             // content of payload-probe.msi, when it is there
};

// Extracts `payload` in a new directory: in xzdec mode into it as the
// current directory, in install mode with it as the temporary directory.
// With `allocation_limit`, every larger allocation fails.
// With `free_space`, the free-space query answers as SETUP_PROBE_FREE_SPACE says.
Outcome extract(const std::string& payload, const char* mode = "xzdec", const wchar_t* kind = L"msi",
                const wchar_t* allocation_limit = nullptr, const wchar_t* free_space = nullptr)
{
    TemporaryDirectory work, target;
    std::wstring input = work.path() + L"\\payload.bin";
    std::wstring output = work.path() + L"\\probe.txt";
    Outcome outcome;
    if (!write_file(input, payload))
        return outcome;
    ProgramRun run;
    run.application = test_directory() + L"\\payload-probe.exe";
    run.command_line = quote_argument(run.application) + L" " + quote_argument(input) + L" " + wide_of(mode) + L" " +
                       kind;
    run.working_directory = target.path();
    run.set_environment = {{L"SETUP_PROBE_OUTPUT", output}, {L"TMP", target.path()}, {L"TEMP", target.path()}};
    if (allocation_limit != nullptr)
        run.set_environment.push_back({L"SETUP_PROBE_ALLOCATION_LIMIT", allocation_limit});
    if (free_space != nullptr)
        run.set_environment.push_back({L"SETUP_PROBE_FREE_SPACE", free_space});
    CompletedRun done = run_program(run, {}, 60000);
    if (!done.ended) {
        outcome.result = done.failure;
        return outcome;
    }
    auto rows = read_key_values(output);
    outcome.result = value_of(rows, "result");
    outcome.recorded = value_of(rows, "recorded");
    outcome.left = files_in(target.path());
    if (!outcome.left.empty())
        outcome.package = read_file(target.path() + L"\\payload-probe.msi");
    return outcome;
}

const std::string kWriteFault = std::to_string(ERROR_WRITE_FAULT);

void expect_refused(const Outcome& outcome, const std::string& what)
{
    EXPECT_EQ(outcome.result, kWriteFault) << what;
    EXPECT_TRUE(outcome.left.empty()) << what << ": a package file was left behind";
}

void expect_decoded(const Outcome& outcome, const std::string& expected, const std::string& what)
{
    EXPECT_EQ(outcome.result, "0") << what;
    ASSERT_EQ(outcome.left, std::vector<std::wstring>{L"payload-probe.msi"}) << what;
    EXPECT_TRUE(outcome.package == expected) << what << ": " << outcome.package.size() << " bytes instead of "
                                             << expected.size();
}

std::string test_package() { return read_file(test_directory() + L"\\test-package.msi"); }
std::string test_stream() { return read_file(test_directory() + L"\\test-package.msi.xz"); }

// setup hands its payload to the decoder in pieces of this size.
constexpr size_t kChunk = 1u << 20;
// A stream of exactly three pieces, and what it decodes to.
std::string exact_stream() { return read_file(test_directory() + L"\\exact-payload.bin.xz"); }
std::string exact_content() { return read_file(test_directory() + L"\\exact-payload.bin"); }

TEST(XzSuite, GoodStreamsDecodeByteForByteAndBadOnesAreRefused)
{
    std::wstring samples = test_directory() + L"\\xz-files";
    std::vector<std::wstring> names = files_in(samples, L"*.xz");
    ASSERT_GT(names.size(), 40u);
    for (const std::wstring& name : names) {
        std::string payload = read_file(samples + L"\\" + name);
        // Debian's xz decoded the first stream exactly when it wrote the .out file.
        std::string expected = read_file(samples + L"\\" + name + L".out");
        Outcome outcome = extract(payload);
        if (expected != "<missing>")
            expect_decoded(outcome, expected, utf8_of(name));
        else
            expect_refused(outcome, utf8_of(name));
    }
}

TEST(Stream, TheTestPackageDecodesAndTrailingBytesAreIgnored)
{
    std::string stream = test_stream(), package = test_package();
    expect_decoded(extract(stream), package, "whole stream");
    expect_decoded(extract(stream + "trailing garbage after the stream"), package, "trailing text");
    expect_decoded(extract(stream + std::string(kChunk - stream.size() % kChunk, '\0')), package,
                   "zero bytes up to a whole piece");
    expect_decoded(extract(stream + std::string(3 * kChunk + 5, 'x')), package, "several pieces of trailing bytes");
}

TEST(Stream, AStreamOfExactlyThreeChunksDecodesItsLastChunk)
{
    std::string stream = exact_stream();
    ASSERT_EQ(stream.size(), 3u * kChunk);
    expect_decoded(extract(stream), exact_content(), "exact multiple");
    expect_decoded(extract(stream + std::string(kChunk + 5, 'x')), exact_content(), "a piece of trailing bytes");
}

TEST(Stream, AStreamCutAnywhereIsRefused)
{
    std::string stream = test_stream();
    std::vector<size_t> cuts;
    for (size_t cut = 0; cut <= 32; ++cut)
        cuts.push_back(cut);
    for (size_t cut = 97; cut < stream.size(); cut += 2477)
        cuts.push_back(cut);
    for (size_t back = 1; back <= 24; ++back)
        cuts.push_back(stream.size() - back);
    for (size_t cut : cuts)
        expect_refused(extract(stream.substr(0, cut)), "cut at " + std::to_string(cut));
    // Cut beside the ends of the pieces of a stream of several.
    std::string exact = exact_stream();
    for (size_t end : {kChunk, 2 * kChunk, 3 * kChunk})
        for (size_t cut = end - 2; cut < end; ++cut)
            expect_refused(extract(exact.substr(0, cut)), "three pieces cut at " + std::to_string(cut));
    for (size_t end : {kChunk, 2 * kChunk})
        for (size_t cut = end; cut <= end + 2; ++cut)
            expect_refused(extract(exact.substr(0, cut)), "three pieces cut at " + std::to_string(cut));
}

TEST(Stream, OneFlippedBitIsRefused)
{
    std::string stream = test_stream();
    std::vector<size_t> positions = {0, 5, 7, 11, 12, 13, 20, 30, stream.size() - 1, stream.size() - 6,
                                     stream.size() - 12, stream.size() - 20};
    for (size_t p = 101; p < stream.size(); p += stream.size() / 23)
        positions.push_back(p);
    for (size_t position : positions) {
        for (int bit : {0, 7}) {
            std::string broken = stream;
            broken[position] = static_cast<char>(broken[position] ^ (1 << bit));
            expect_refused(extract(broken), "bit " + std::to_string(bit) + " of byte " + std::to_string(position));
        }
    }
}

// The test package in blocks of 16 KiB: four blocks, decoded in parallel.
// A block of 16 KiB compresses to little more than 16 KiB, so every byte
// from 17 KiB on belongs to a later block than the first.
std::string block_stream() { return read_file(test_directory() + L"\\test-package.blocks.xz"); }
constexpr size_t kLaterBlocks = 17 * 1024;

TEST(Blocks, AStreamOfSeveralBlocksDecodesAndTrailingBytesAreIgnored)
{
    std::string stream = block_stream(), package = test_package();
    ASSERT_GT(stream.size(), kLaterBlocks + 8192) << "the stream should have blocks after the first";
    expect_decoded(extract(stream), package, "blocks");
    expect_decoded(extract(stream + std::string(3 * kChunk + 5, 'x')), package, "blocks and trailing bytes");
}

TEST(Blocks, BlocksWithoutSizesInTheirHeadersDecode)
{
    std::string stream = read_file(test_directory() + L"\\test-package.unsized-blocks.xz");
    ASSERT_GT(stream.size(), kLaterBlocks + 8192);
    expect_decoded(extract(stream), test_package(), "blocks without sizes");
}

TEST(Blocks, AStreamCutInsideALaterBlockIsRefused)
{
    std::string stream = block_stream();
    std::vector<size_t> cuts;
    for (size_t cut = kLaterBlocks; cut < stream.size(); cut += 613)
        cuts.push_back(cut);
    for (size_t back = 1; back <= 24; ++back)
        cuts.push_back(stream.size() - back);
    for (size_t cut : cuts)
        expect_refused(extract(stream.substr(0, cut)), "cut at " + std::to_string(cut));
}

TEST(Blocks, OneFlippedBitInALaterBlockIsRefused)
{
    std::string stream = block_stream();
    std::vector<size_t> positions;
    for (size_t p = kLaterBlocks; p < stream.size(); p += 1009)
        positions.push_back(p);
    for (size_t back : {1, 6, 12, 20})
        positions.push_back(stream.size() - back);
    for (size_t position : positions) {
        for (int bit : {0, 7}) {
            std::string broken = stream;
            broken[position] = static_cast<char>(broken[position] ^ (1 << bit));
            expect_refused(extract(broken), "bit " + std::to_string(bit) + " of byte " + std::to_string(position));
        }
    }
}

TEST(Stream, NotXzAtAllIsRefused)
{
    expect_refused(extract(test_package()), "the package itself, not compressed");
    expect_refused(extract("x"), "one byte");
    expect_refused(extract(std::string(20000, '\0')), "zeros");
}

TEST(Kind, OtherKindsThanMsiAreRefusedAndTheFileDeleted)
{
    for (const wchar_t* kind : {L"bspatch", L"BSP", L"zip", L"ms"}) {
        Outcome outcome = extract(test_stream(), "install", kind);
        EXPECT_EQ(outcome.result, std::to_string(ERROR_CALL_NOT_IMPLEMENTED)) << utf8_of(kind);
        EXPECT_TRUE(outcome.left.empty()) << utf8_of(kind);
    }
}

// The CRC32 of the xz container (the polynomial of zlib's).
uint32_t crc32_of(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// The test stream with a reserved bit set in its stream flags, and the
// header's CRC32 made to match: a header of a later format.
std::string stream_of_unknown_options()
{
    std::string stream = test_stream();
    stream[6] = static_cast<char>(stream[6] | 0x01);
    uint32_t crc = crc32_of(stream.substr(6, 2));
    for (int i = 0; i < 4; ++i)
        stream[8 + i] = static_cast<char>(crc >> (8 * i));
    return stream;
}

struct CauseCase {
    const char* name;
    std::string payload;
    const wchar_t* allocation_limit;
    DWORD code;
    const char* cause;  // cases of one cause are recorded at one line
};

// Each cause of a failed decoding is recorded at a line of its own, which
// the report names: corrupt data, a cut stream, options the decoder does
// not know, and memory, which is 8 (not a damaged package's 29). The
// package file goes in every case.
TEST(Causes, EachDecoderFailureIsRecordedAtALineOfItsOwn)
{
    std::string flipped = block_stream();
    flipped[kLaterBlocks + 4000] = static_cast<char>(flipped[kLaterBlocks + 4000] ^ 0x10);
    const CauseCase cases[] = {
        {"corrupt block", flipped, nullptr, ERROR_WRITE_FAULT, "corrupt"},
        {"not xz", test_package(), nullptr, ERROR_WRITE_FAULT, "corrupt"},
        {"cut stream", test_stream().substr(0, test_stream().size() / 2), nullptr, ERROR_WRITE_FAULT, "cut"},
        {"cut block stream", block_stream().substr(0, kLaterBlocks + 3000), nullptr, ERROR_WRITE_FAULT, "cut"},
        {"unknown options", stream_of_unknown_options(), nullptr, ERROR_WRITE_FAULT, "options"},
        // The decoder's dictionaries are of 64 MiB and of 8 MiB here; nothing
        // else of the extraction takes more than the 1 MiB piece of output.
        {"out of memory", test_stream(), L"1048576", ERROR_NOT_ENOUGH_MEMORY, "memory"},
        {"out of memory in blocks", read_file(test_directory() + L"\\test-package.wide-blocks.xz"), L"1048576",
         ERROR_NOT_ENOUGH_MEMORY, "memory"},
    };
    std::map<std::string, std::string> line_of_cause;
    std::set<std::string> lines;
    for (const CauseCase& c : cases) {
        Outcome outcome = extract(c.payload, "xzdec", L"msi", c.allocation_limit);
        EXPECT_EQ(outcome.result, std::to_string(c.code)) << c.name;
        std::string code = std::to_string(c.code) + "@";
        ASSERT_EQ(outcome.recorded.compare(0, code.size(), code), 0) << c.name << ": " << outcome.recorded;
        std::string line = outcome.recorded.substr(code.size());
        auto [known, first] = line_of_cause.emplace(c.cause, line);
        EXPECT_EQ(known->second, line) << c.name << ": recorded at another line than the other cases of its cause";
        if (first)
            lines.insert(line);
        EXPECT_TRUE(outcome.left.empty()) << c.name << ": a package file was left behind";
    }
    EXPECT_EQ(lines.size(), 4u) << "corrupt, cut, options and memory share a line";
}

TEST(Causes, WithoutTheLimitTheSameStreamDecodes)
{
    // The limit is what fails: the probe's wrapped allocations work otherwise.
    expect_decoded(extract(test_stream(), "xzdec", L"msi", L"268435456"), test_package(), "limit of 256 MiB");
}

}  // namespace

namespace {

// The room the free-space query reports, against the test package's size:
// a query that fails or reports more room than the disk holds refuses
// nothing; too little room refuses with 112 before anything is written;
// exactly the package's size is enough.
struct RoomCase {
    const char* name;
    bool fails;                 // the query fails (error 5)
    long long available, total;  // bytes; a negative one counts back from the package's size
    bool decoded;
};

void PrintTo(const RoomCase& c, std::ostream* os)
{
    *os << c.name;
}

class Room : public testing::TestWithParam<RoomCase> {};

TEST_P(Room, DecidesBeforeAnythingIsWritten)
{
    const RoomCase& c = GetParam();
    long long size = static_cast<long long>(test_package().size());
    auto bytes = [size](long long value) { return std::to_wstring(value < 0 ? size + value + 1 : value); };
    std::wstring answer = c.fails ? L"fail" : bytes(c.available) + L"," + bytes(c.total);
    Outcome outcome = extract(test_stream(), "xzdec", L"msi", nullptr, answer.c_str());
    if (c.decoded) {
        expect_decoded(outcome, test_package(), c.name);
        return;
    }
    EXPECT_EQ(outcome.result, std::to_string(ERROR_DISK_FULL)) << c.name;
    EXPECT_TRUE(outcome.left.empty()) << c.name << ": a package file was made";
}

// -1 is the package's size, -2 one byte less.
const RoomCase kRoomCases[] = {
    {"QueryFails", true, 0, 0, true},
    {"MoreRoomThanTheDiskHolds", false, 100, 99, true},
    {"ExactlyThePackage", false, -1, 1000000, true},
    {"OneByteShort", false, -2, 1000000, false},
    {"NoRoom", false, 0, 1000000, false},
};
INSTANTIATE_TEST_SUITE_P(Answers, Room, testing::ValuesIn(kRoomCases),
                         [](const testing::TestParamInfo<RoomCase>& info) { return std::string(info.param.name); });

}  // namespace
