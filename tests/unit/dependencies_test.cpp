// The cross-built liblzma and libbzip2: they decode what Debian's xz and
// bzip2 tools wrote, and liblzma carries only what setup needs.
#include <gtest/gtest.h>

#include <bzlib.h>
#include <lzma.h>

#include <cstdio>
#include <string>
#include <vector>

#include "programs.h"

namespace {


// Decodes a stored .xz and a stored .bz2 with the linked libraries, compares each result with the
// same plain sample, and asks liblzma which filters and checks it can decode. The xz test hands
// over the whole stream in one call, while the bzip2 test reads through a FILE in pieces until the
// status is no longer BZ_OK. The tests share nothing but the sample files in test_directory().
TEST(Dependencies, LiblzmaDecodesAnXzStreamToItsEnd)
{
    std::string original = read_file(test_directory() + L"\\sample.txt");
    std::string packed = read_file(test_directory() + L"\\sample.txt.xz");
    ASSERT_FALSE(original.empty());
    ASSERT_FALSE(packed.empty());

    lzma_stream stream = LZMA_STREAM_INIT;
    // UINT64_MAX means no memory limit. Without flags the decoder stops at the end of the first
    // stream.
    ASSERT_EQ(lzma_stream_decoder(&stream, UINT64_MAX, 0), LZMA_OK);
    // One byte more than expected, so output that is too long differs in length instead of being
    // cut to a match.
    std::string out(original.size() + 1, '\0');
    stream.next_in = reinterpret_cast<const uint8_t*>(packed.data());
    stream.avail_in = packed.size();
    stream.next_out = reinterpret_cast<uint8_t*>(&out[0]);
    stream.avail_out = out.size();
    lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    out.resize(stream.total_out);
    // Freed before the checks; result and total_out have been taken by then.
    lzma_end(&stream);
    EXPECT_EQ(result, LZMA_STREAM_END);
    EXPECT_EQ(out, original);
}

TEST(Dependencies, LiblzmaDecodesEveryFilterAndCheck)
{
    // Any stream the stream decoder accepts is a valid payload; the encoders
    // are left out of the build (see check-liblzma-decoder-only.sh).
    for (lzma_vli filter : {LZMA_FILTER_LZMA1, LZMA_FILTER_LZMA2, LZMA_FILTER_DELTA, LZMA_FILTER_X86,
                            LZMA_FILTER_ARM, LZMA_FILTER_ARMTHUMB, LZMA_FILTER_ARM64, LZMA_FILTER_SPARC,
                            LZMA_FILTER_POWERPC, LZMA_FILTER_IA64})
        EXPECT_TRUE(lzma_filter_decoder_is_supported(filter)) << filter;
    for (lzma_check check : {LZMA_CHECK_NONE, LZMA_CHECK_CRC32, LZMA_CHECK_CRC64, LZMA_CHECK_SHA256})
        EXPECT_TRUE(lzma_check_is_supported(check)) << check;
}

TEST(Dependencies, LibbzipDecodesABzip2Stream)
{
    std::string original = read_file(test_directory() + L"\\sample.txt");
    FILE* file = _wfopen((test_directory() + L"\\sample.txt.bz2").c_str(), L"rb");
    ASSERT_NE(file, nullptr);
    int error = BZ_OK;
    BZFILE* reader = BZ2_bzReadOpen(&error, file, 0, 0, nullptr, 0);
    ASSERT_EQ(error, BZ_OK);
    std::string out;
    char buffer[4096];
    while (error == BZ_OK) {
        int got = BZ2_bzRead(&error, reader, buffer, sizeof buffer);
        // The call that reports BZ_STREAM_END can also deliver the last bytes, so they are
        // appended before the loop looks at the status.
        if (got > 0)
            out.append(buffer, got);
    }
    // A status of its own, since closing would overwrite the BZ_STREAM_END checked below.
    // BZ2_bzReadClose leaves the FILE open, hence the fclose.
    int close_error = BZ_OK;
    BZ2_bzReadClose(&close_error, reader);
    fclose(file);
    EXPECT_EQ(error, BZ_STREAM_END);
    EXPECT_EQ(out, original);
}

}  // namespace
