// The owner of an xz decoder's state, for code that links liblzma.
#pragma once

#include <lzma.h>

// Ends the decoder on every path once its set-up was attempted.
struct LzmaStream {
    lzma_stream stream = LZMA_STREAM_INIT;
    LzmaStream() = default;
    LzmaStream(const LzmaStream&) = delete;
    LzmaStream& operator=(const LzmaStream&) = delete;
    ~LzmaStream() { lzma_end(&stream); }
};
