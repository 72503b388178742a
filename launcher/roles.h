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

// String table entry `string_id` formatted with `inserts`, in a new text
// freed with LocalFree; null when a step failed (GetLastError tells why).
char* format_resource_text(UINT string_id, const DWORD_PTR* inserts);

// Shows string table entry `string_id` formatted with `inserts` in a box
// with `title` and `style`. Returns the button pressed, or 0 when a step
// failed (GetLastError tells why).
int show_resource_message(UINT string_id, const DWORD_PTR* inserts, const char* title, UINT style);

// Shows the system's text for `error` in a box with `title` and `style`; a
// text with inserts is shown as it is. Returns the button pressed, or 0
// when there is no text or no box.
int show_system_message(DWORD error, const char* title, UINT style);
