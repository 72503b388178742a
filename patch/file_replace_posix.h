// Linux's part of file_replace_layer.h's types.
#pragma once

#include <sys/stat.h>

using PathChar = char;

struct Target {
    ReplaceKind kind = ReplaceKind::other;
    struct stat status = {};  // mode and owner
};
