// The launcher's two roles, and how an instance takes one: the supervisor
// is the instance the user starts; the runtime host is the instance the
// supervisor starts from the same executable, which finds and starts Java.
#pragma once

#include <windows.h>

#include "host_context.h"

// Whether the parent process runs the same executable image as
// `own_path`, in *is_same. Returns 0, or the Win32 error of the failing
// step (and leaves *is_same untouched).
DWORD parent_is_same_image(const char* own_path, bool* is_same);

// Whether this instance is the runtime host: its parent runs the same
// image and its command tail begins with the channel option, the two signs
// of a start by the supervisor. Every other instance supervises, also one
// that an application started from the runtime host starts again.
bool is_runtime_host(const char* own_path, const char* command_tail);

// Runtime host: takes over the channel named by a leading "--channel=N"
// into host->channel (a non-inheritable copy, the inherited handle closed)
// when the number is an inherited pipe handle of this process, and sets host->application_arguments to what follows the option.
void take_channel_option(const char* command_tail, HostContext* host);

// Runtime host: makes the directory of `own_path` the current one, where
// the application and a bundled Java runtime lie. False when the host is
// still in the directory it inherited.
bool enter_module_directory(const char* own_path);
