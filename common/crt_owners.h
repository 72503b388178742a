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

struct unique_stream {  // a buffered stream, closed on every path
    FILE* stream = nullptr;
    unique_stream() = default;
    unique_stream(const unique_stream&) = delete;
    unique_stream& operator=(const unique_stream&) = delete;
    ~unique_stream()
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

struct unique_fd {  // a descriptor of _open, closed on every path
    int fd = -1;
    unique_fd() = default;
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    ~unique_fd()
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

struct unique_bytes {  // a block of malloc
    unsigned char* bytes = nullptr;
    unique_bytes() = default;
    unique_bytes(const unique_bytes&) = delete;
    unique_bytes& operator=(const unique_bytes&) = delete;
    ~unique_bytes() { free(bytes); }
};
