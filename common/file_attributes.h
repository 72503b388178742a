// What a path names, from its file attributes.
#pragma once

#include <windows.h>

// INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too: it is
// tested first. Neither test changes what GetLastError() tells.
inline bool is_directory(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A path that exists and is no directory; false for a null path.
inline bool is_file(const char* path)
{
    DWORD attributes = path != nullptr ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
