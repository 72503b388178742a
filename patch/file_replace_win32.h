// Windows' part of file_replace_layer.h's types.
#pragma once

#include <windows.h>

#include "crt_owners.h"

using PathChar = wchar_t;

struct Target {
    ReplaceKind kind = ReplaceKind::other;
    DWORD attributes = 0;
    FILETIME created = {};
    unique_bytes security;  // owner, group and access rules
};
