// Owners of the C runtime's files and heap blocks, for the portable code:
// each releases what it holds on every path. Portable: no Win32 here.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#ifdef _WIN32
#include <io.h>
inline int close_descriptor(int fd) { return _close(fd); }
#else
#include <unistd.h>
inline int close_descriptor(int fd) { return close(fd); }
#endif

struct File {  // a buffered stream, closed on every path
    FILE* stream = nullptr;
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File()
    {
        if (stream != nullptr)
            fclose(stream);
    }
    // Closes now; false when the close failed.
    bool close()
    {
        FILE* s = stream;
        stream = nullptr;
        return s == nullptr || fclose(s) == 0;
    }
};

struct Descriptor {  // a descriptor of _open, closed on every path
    int fd = -1;
    Descriptor() = default;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd != -1)
            close_descriptor(fd);
    }
    bool close()
    {
        int d = fd;
        fd = -1;
        return d == -1 || close_descriptor(d) != -1;
    }
};

struct Buffer {  // a block of malloc
    unsigned char* bytes = nullptr;
    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { free(bytes); }
};
