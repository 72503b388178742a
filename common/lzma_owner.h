// The owner of an xz decoder's state, for code that links liblzma.
#pragma once

#include <lzma.h>

// Ends the decoder on every path once its set-up was attempted.
struct unique_lzma_stream {
    lzma_stream stream = LZMA_STREAM_INIT;
    unique_lzma_stream() = default;
    unique_lzma_stream(const unique_lzma_stream&) = delete;
    unique_lzma_stream& operator=(const unique_lzma_stream&) = delete;
    ~unique_lzma_stream() { lzma_end(&stream); }
};
