// A function of a loaded module, looked up by name and typed as the caller
// declares it: the one cast from GetProcAddress's FARPROC, made through
// void* so that GCC's -Wcast-function-type has nothing to say. Null, with
// GetLastError set, when the module has no such export.
#pragma once

#include <windows.h>

template <typename Function>
Function library_function(HMODULE module, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
