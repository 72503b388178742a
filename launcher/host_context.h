// The runtime host's state for one run: made by the entry, handed down the
// search, the probes and the two starts.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "options_file_reading.h"
#include "owners.h"

struct HostContext {
    // The launcher's own executable path (at most 260 characters).
    const char* module_path = nullptr;
    // The host's copy of the pipe's write end to the supervisor; empty
    // without a channel and once it is closed (close_channel).
    unique_hfile channel;
    // The text handed to the Java application: the host's command tail
    // after the channel option. Null only without any command line.
    const char* application_arguments = nullptr;
    // The options of the options files (read_options_files).
    FileJvmOptions file_options;
    // The Java feature versions this launcher is built for, the oldest and
    // the newest it takes; 0 where it sets no bound.
    unsigned java_minimum = 0;
    unsigned java_maximum = 0;
    // The host's exit code once the application ran in this process and
    // returned from main: 0, or 1 after an exception out of main.
    DWORD application_exit_code = 0;
};

// Writes the channel record of `process_id` and `thread_id` and flushes
// it; true when the whole record was written. The channel stays open.
bool send_channel_record(HostContext* host, uint32_t process_id, uint32_t thread_id);

// Closes the channel, if open: the supervisor reads its end of file.
void close_channel(HostContext* host);
