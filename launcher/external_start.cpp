// The external start: the application runs in a java.exe/javaw.exe process.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "application.h"
#include "java_start.h"
#include "jvm_options.h"
#include "file_attributes.h"
#include "host_context.h"
#include "owners.h"
#include "processes.h"
#include "trace.h"

namespace {

// A process's command line at its longest, in UTF-16 characters with the NUL.
constexpr int kCommandLineMaxChars = 32767;

// The Java command line: `first_word`, the options of the files, the main
// class and the application's arguments, into *line_owner.
DWORD java_command_line(const HostContext* host, const char* first_word, unique_malloc<char>* line_owner)
{
    const char* application_arguments = host->application_arguments;
    bool with_arguments = application_arguments != nullptr && *application_arguments != '\0';
    size_t first_length = strlen(first_word);
    size_t trail_room = strlen(kMainClass) + (with_arguments ? 1 + strlen(application_arguments) : 0);

    if (DWORD error = build_jvm_options(host->file_options.options.get(), host->file_options.count, first_length + 1,
                                        ' ', trail_room, line_owner->put(), nullptr))
        return error;
    char* line = line_owner->get();
    memcpy(line, first_word, first_length);
    line[first_length] = ' ';
    char* end = line + first_length + 1 + strlen(line + first_length + 1);
    memcpy(end, kMainClass, sizeof kMainClass - 1);
    end += sizeof kMainClass - 1;
    if (with_arguments) {
        *end++ = ' ';
        size_t length = strlen(application_arguments);
        memcpy(end, application_arguments, length);
        end += length;
    }
    *end = '\0';
    return 0;
}

}  // namespace

DWORD start_java_process(HostContext* host, const char* program, bool search_path, SearchStep* step)
{
    const char* first_word = program;
    if (!search_path) {
        // The code that tells the directory probe this program is not
        // there, and its result for a Java home without java.exe.
        if (!is_file(program))
            return kProgramNotThere;
        // CreateProcess runs `program`, the application name; the first
        // word is only the program's argv[0]. "java.exe", for javaw.exe too,
        // needs no quotes, where the installation's path may hold blanks.
        first_word = "java.exe";
    }
    unique_malloc<char> line_owner;
    if (DWORD error = java_command_line(host, first_word, &line_owner))
        return error;
    char* line = line_owner.get();

    // Windows takes at most 32,767 UTF-16 characters, the NUL included
    // (CreateProcess would fail with 87, as if nothing were there). The
    // options files' part is bounded so that only long arguments get here.
    int wide_length = MultiByteToWideChar(CP_ACP, 0, line, -1, nullptr, 0);
    if (wide_length == 0)
        return GetLastError();
    if (wide_length > kCommandLineMaxChars) {
        // A program that is not there is missing, whatever its command line.
        char found[MAX_PATH + 1];
        if (search_path && SearchPathA(nullptr, program, nullptr, MAX_PATH + 1, found, nullptr) == 0) {
            DWORD error = GetLastError();
            trace_result(error, "external start of %s: not on the search path", program);
            return error;
        }
        trace_result(ERROR_FILENAME_EXCED_RANGE,
                     "external start of %s: the command line would be %d characters, more than the %d Windows takes",
                     program, wide_length - 1, kCommandLineMaxChars - 1);
        return ERROR_FILENAME_EXCED_RANGE;
    }

    // Suspended while someone follows it: the supervisor resumes it once it
    // holds the process.
    bool report = host->channel.valid();
    trace("external start of %s, command line: %s", program, line);
    PROCESS_INFORMATION child;
    if (DWORD error = create_process(search_path ? nullptr : program, line,
                                     CREATE_NO_WINDOW | (report ? CREATE_SUSPENDED : 0), nullptr, 0, &child))
        return error;
    unique_handle process(child.hProcess), thread(child.hThread);
    *step = SearchStep::kStarted;
    if (!report)
        trace("started process %lu, thread %lu; no channel, nobody follows it", child.dwProcessId,
              child.dwThreadId);
    if (report) {
        bool sent = send_channel_record(host, child.dwProcessId, child.dwThreadId);
        trace("reported process %lu, thread %lu over the channel%s", child.dwProcessId, child.dwThreadId,
              sent ? "" : ": not sent, resumed here");
        // Nobody would resume a child whose record did not arrive: let it
        // run unwatched rather than stay suspended for ever.
        if (!sent)
            ResumeThread(thread.get());
        close_channel(host);
    }
    return 0;
}
