// The options a Java VM gets that do not come from the launcher: the
// options files' (with their file and line) and the environment's. The
// VM reads JAVA_TOOL_OPTIONS and _JAVA_OPTIONS itself, in-process too;
// JDK_JAVA_OPTIONS only java.exe reads. When a VM refuses one of them,
// every runtime would get it again: the search ends with a box that names
// them and says what to do.
#pragma once

#include <windows.h>

#include "jni_subset.h"
#include "options_file_reading.h"

// Writes the three variables to the trace, those that are set.
void trace_environment_options();

// Whether JNI_CreateJavaVM's `result` and the VM's `words` say it refused
// options from outside the launcher: there are such options, and the
// result is JNI_EINVAL, or JNI_ERR or JNI_ENOMEM with words that name one.
bool vm_refused_outside_options(const FileJvmOptions* options, jint result, const char* words);

// Shows the refused-options box with `title`: that the runtime at
// `runtime` refused an option, the VM's `words`, the options from outside
// the launcher with their source (those the words name, else all), and
// what to do. Returns the button pressed, or 0 when no box was shown.
int show_refused_options_box(const FileJvmOptions* options, const char* runtime, const char* words,
                             const char* title);
