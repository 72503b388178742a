/*
 * Sends a process id and a thread id to the supervisor as one record, a short write counting as
 * failure; closing is separate.
 */
#include "host_context.h"

#include "channel.h"

bool send_channel_record(HostContext* host, uint32_t process_id, uint32_t thread_id)
{
    ChannelRecord record = {process_id, thread_id};
    DWORD written = 0;
    bool sent = WriteFile(host->channel.get(), &record, sizeof record, &written, nullptr) && written == sizeof record;
    FlushFileBuffers(host->channel.get());
    return sent;
}

void close_channel(HostContext* host)
{
    host->channel.reset();
}
