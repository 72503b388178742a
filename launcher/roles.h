// The launcher's two roles and what they share: the supervisor is the
// instance the user starts; the runtime host is the instance the supervisor
// starts from the same executable, which finds and starts Java.
#pragma once

#include <windows.h>

// The launcher's own executable path (at most 260 characters), set by the
// entry for the whole run.
extern char* module_path;

// The runtime host's copy of the pipe's write end, INVALID_HANDLE_VALUE
// when it has none (or once it has been closed).
extern HANDLE channel;

// The text handed to the Java application: the runtime host's command tail
// after the channel option. Null only without any command line.
extern const char* application_arguments;

// Whether the parent process runs the same executable image as
// `own_path`, in *is_same. Returns 0, or the Win32 error of the failing
// step (and leaves *is_same untouched).
DWORD parent_is_same_image(const char* own_path, bool* is_same);

// Runtime host: takes over the channel named by a leading "--channel=N"
// (a non-inheritable copy, the inherited handle closed) and sets
// application_arguments to what follows the option.
void take_channel_option(const char* command_tail);

// Runtime host: makes the directory of `own_path` the current one, where
// the application and a bundled Java runtime lie. False when the host is
// still in the directory it inherited.
bool enter_module_directory(const char* own_path);
