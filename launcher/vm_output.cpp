#include "vm_output.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "owners.h"

namespace {

// A lock that needs no set-up, so that a call from any thread at any time
// finds it ready.
SRWLOCK kept_lock = SRWLOCK_INIT;
char kept[kVmOutputKept];
size_t kept_length = 0;

jint JNICALL keep_vm_output(FILE*, const char* format, va_list args)
{
    // Most messages are a line; a longer one is formatted again in a block
    // of its own, so that standard error gets it whole.
    char line[1024];
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(line, sizeof line, format, args);
    if (length < 0) {
        va_end(again);
        return length;
    }
    unique_malloc<char> longer;
    const char* text = line;
    size_t size = static_cast<size_t>(length);
    if (size >= sizeof line) {
        longer.reset(static_cast<char*>(malloc(size + 1)));
        if (longer && vsnprintf(longer.get(), size + 1, format, again) == length)
            text = longer.get();
        else
            size = sizeof line - 1;  // what fitted
    }
    va_end(again);

    AcquireSRWLockExclusive(&kept_lock);
    size_t room = kVmOutputKept - kept_length;
    size_t taken = size < room ? size : room;
    memcpy(kept + kept_length, text, taken);
    kept_length += taken;
    ReleaseSRWLockExclusive(&kept_lock);
    // The VM's stream belongs to its own C library: the process's standard
    // error handle stands for it.
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD done = 0;
    if (error != nullptr && error != INVALID_HANDLE_VALUE)
        WriteFile(error, text, static_cast<DWORD>(size), &done, nullptr);
    return length;
}

}  // namespace

VfprintfHook vm_output_hook()
{
    return keep_vm_output;
}

void vm_output_clear()
{
    AcquireSRWLockExclusive(&kept_lock);
    kept_length = 0;
    ReleaseSRWLockExclusive(&kept_lock);
}

size_t vm_output_copy(char* out, size_t size)
{
    if (size == 0)
        return 0;
    AcquireSRWLockShared(&kept_lock);
    size_t length = kept_length < size - 1 ? kept_length : size - 1;
    memcpy(out, kept, length);
    ReleaseSRWLockShared(&kept_lock);
    out[length] = '\0';
    return length;
}
