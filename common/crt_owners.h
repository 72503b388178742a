// Owners of the C runtime's files and heap blocks, for the portable code:
// each releases what it holds on every path, and close() says whether the
// release succeeded. Portable: no Win32 here.
#pragma once

#include <stdio.h>

#include "unique_resource.h"

#ifdef _WIN32
#include <io.h>
inline int close_descriptor(int fd) { return _close(fd); }
#else
#include <unistd.h>
inline int close_descriptor(int fd) { return close(fd); }
#endif

struct StreamTraits {  // a buffered stream of fopen
    using type = FILE*;
    static type empty() { return nullptr; }
    static bool close(type value) { return fclose(value) == 0; }
};
struct DescriptorTraits {  // a descriptor of _open
    using type = int;
    static type empty() { return -1; }
    static bool close(type value) { return close_descriptor(value) != -1; }
};

using unique_stream = unique_resource<StreamTraits>;
using unique_fd = unique_resource<DescriptorTraits>;
using unique_bytes = unique_malloc<unsigned char>;
