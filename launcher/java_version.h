// A Java runtime's version as its home declares it, read without starting
// it: the JAVA_VERSION line of its release file ("17.0.9", "1.8.0_392",
// "22-ea"), and the feature version (17, 8, 22) compared with the
// launcher's bounds. Portable: it builds natively too (unit tests, fuzzing).
#pragma once

#include <stddef.h>

// The longest JAVA_VERSION value taken, in bytes; a longer one is unknown.
constexpr size_t kLongestJavaVersion = 100;
// How much of a release file is read: real ones hold about 1 KiB, and
// JAVA_VERSION comes near their start.
constexpr size_t kReleaseFileReadBytes = 16 * 1024;

struct JavaVersion {
    unsigned feature = 0;                    // 8, 11, 17, 21, ...; 0 while unknown
    char text[kLongestJavaVersion + 1] = "";  // as written, for the box and the trace
};

// The highest feature version a text may give; beyond it the text is none.
constexpr unsigned kHighestJavaFeature = 999;

// Reads the version `text` of `length` bytes (no NUL needed): a feature
// number, or "1." and the feature number in the old scheme, followed by
// nothing or by '.', '_', '-' or '+' and more of digits, letters and those
// marks. True with *version; false (and *version untouched) otherwise.
bool parse_java_version(const char* text, size_t length, JavaVersion* version);

// Finds the first line JAVA_VERSION="..." (or unquoted) in the `size`
// bytes of a release file at `bytes` and reads its value. True with
// *version; false when there is none or its value is not a version.
bool parse_release_file(const char* bytes, size_t size, JavaVersion* version);
