// The TRANSFORMS property of the installer's properties, made to mean what
// the user meant: Windows Installer reads a relative transform path against
// the package's folder, and setup writes the package to the temporary
// folder, so a transform the user names beside setup.exe would not be found.
// Portable: it builds on Linux too, for sanitizers.
#pragma once

#include <stddef.h>
#include <wchar.h>

// Whether `path` names a file (not a folder), and the caller's note of
// what became of one relative entry; `context` is the caller's.
struct TransformCheck {
    bool (*is_file)(const wchar_t* path, void* context);
    void (*note)(const wchar_t* entry, size_t entry_length, const wchar_t* made, void* context);
    void* context;
};

constexpr size_t kTransformPathLimit = 259;  // characters of a path, as MAX_PATH holds them

// For every TRANSFORMS=<list> argument of `properties` (the name in capitals
// at the start of an argument, the value quoted or not, entries separated
// by ';'): each relative entry that names a file in `directory` becomes
// that file's full path. Entries that are empty, embedded (":name"),
// secure ("@", "|"), full or drive paths, hold a quote, or would make a
// path longer than kTransformPathLimit stay as they are; a value that gains
// a blank is put in quotes. *result receives a new text (free() it), or
// null when nothing changed. False when memory ran out (*result null).
bool absolute_transform_paths(const wchar_t* properties, const wchar_t* directory, const TransformCheck& check,
                              wchar_t** result);
