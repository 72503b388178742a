// The steps of the two roles, as the entry calls them; `own_path` is the
// launcher's own executable path.
#pragma once

// Supervisor: runs the runtime host in cycles and offers a relaunch after
// a crash; returns when a cycle ends without one.
void run_supervisor(const char* own_path, const char* command_tail);

// Runtime host: searches the Java runtime and starts the application.
// Unless `in_own_directory` (the host works from the launcher's directory),
// the candidates that the current directory decides are passed over.
void find_runtime_and_start_application(const char* own_path, bool in_own_directory);
