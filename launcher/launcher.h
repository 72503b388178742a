// The steps of the two roles, as the entry calls them.
#pragma once

// Supervisor: runs the runtime host in cycles and offers a relaunch after
// a crash; returns when a cycle ends without one.
void run_supervisor(const char* module_path, const char* command_tail);

// Runtime host: searches the Java runtime and starts the application.
void find_java_runtime(const char* module_path);
