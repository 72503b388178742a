// libFuzzer target: parse_release_file on any bytes, in a block of exactly
// their size, so AddressSanitizer catches any read outside it. A version
// found is a feature from 1 to 999 and a text of at most 100 characters
// that came from the input.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "java_version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A few byte values stand for what matters, so the fuzzer finds keys,
    // quotes and version marks quickly.
    std::string input;
    for (size_t i = 0; i < size; ++i) {
        uint8_t b = data[i];
        switch (b % 12) {
        case 0: input += '\n'; break;
        case 1: input += "JAVA_VERSION="; break;
        case 2: input += '"'; break;
        case 3: input += "1."; break;
        case 4: input += "17"; break;
        default: input += static_cast<char>(b); break;
        }
    }
    char* block = static_cast<char*>(malloc(input.size()));
    memcpy(block, input.data(), input.size());
    JavaVersion version;
    if (parse_release_file(block, input.size(), &version)) {
        size_t length = strlen(version.text);
        if (version.feature == 0 || version.feature > kHighestJavaFeature || length == 0 ||
            length > kLongestJavaVersion || input.find(version.text) == std::string::npos)
            abort();
    }
    free(block);
    return 0;
}
