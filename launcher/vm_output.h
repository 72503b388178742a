// What a Java VM prints while it is created: the launcher hands it a
// "vfprintf" hook, which keeps the first few KiB (the rest is dropped) and
// passes every line on to the standard error handle, where it went without
// the hook. The hook may be called from any of the VM's threads, also
// after creation failed; the kept text lives as long as the process.
#pragma once

#include <stddef.h>

#include "jni_subset.h"

// The most that is kept, in bytes, and the most of it a box shows: the
// start, which a failure's record holds (on the stack the application's
// main later runs on, so small).
constexpr size_t kVmOutputKept = 4096;
constexpr size_t kVmWordsShown = 1024;

// The hook to pass as the "vfprintf" option's extraInfo.
VfprintfHook vm_output_hook();

// Forgets what was kept: called before each JNI_CreateJavaVM.
void vm_output_clear();

// Copies the kept text (NUL-terminated, cut to `size` - 1 bytes) into
// `out`; returns its length.
size_t vm_output_copy(char* out, size_t size);
