// Codes both programs give for their own failures, where the system has
// none of its own to give.
#pragma once

#include <windows.h>

// A value that does not fit its buffer or its bound: a path, a variable,
// a command line. A failed allocation is ERROR_OUTOFMEMORY, except at the
// few places whose documented code for it is this one (they say so).
constexpr DWORD kErrorDoesNotFit = ERROR_NOT_ENOUGH_MEMORY;
