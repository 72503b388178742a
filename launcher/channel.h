// The channel from the runtime host to the supervisor: an anonymous pipe
// whose write end the host inherits, named on the host's command line.
// Portable: the text work builds natively too (unit tests, fuzzing).
#pragma once

#include <stddef.h>
#include <stdint.h>

// What the runtime host sends when the application runs in a process of
// its own: that process and its main thread, still suspended. Two zeros
// say that it started no application and ends with its own exit code.
struct ChannelRecord {
    uint32_t app_process_id;
    uint32_t app_thread_id;
};
static_assert(sizeof(ChannelRecord) == 8, "the channel record is 8 bytes");

// The record of a host that started no application, and its one reader.
constexpr ChannelRecord kNothingStartedRecord = {0, 0};
inline bool says_nothing_started(const ChannelRecord& record)
{
    return record.app_process_id == kNothingStartedRecord.app_process_id &&
           record.app_thread_id == kNothingStartedRecord.app_thread_id;
}

// The option that names the write end, followed by its handle value in
// decimal; letters in any case.
constexpr char kChannelOption[] = "--channel=";

// The runtime host's command line: a placeholder program name (the host
// skips it), the channel option with `channel_value`, one blank and
// `command_tail`. A new text (freed with free()), or null without memory.
char* make_host_command_line(int32_t channel_value, const char* command_tail);

// Whether `command_tail` (white space before it passed over) begins with
// the channel option and something after its "=": the sign, besides the
// parent's image, that an instance is the runtime host.
bool begins_with_channel_option(const char* command_tail);

// Reads a leading channel option of the host's `command_tail` (white space
// before it passed over). True when it names a handle value, in
// *channel_value: a signed decimal number, wrapping like a 32-bit value.
// *rest (never null) is what follows the option and its white space, or
// the whole tail after leading white space when there is no option.
bool read_channel_option(const char* command_tail, int32_t* channel_value, const char** rest);
