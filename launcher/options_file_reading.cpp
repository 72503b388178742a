#include "options_file_reading.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "application.h"
#include "exact_ansi.h"
#include "file_attributes.h"
#include "option_quoting.h"
#include "options_file_text.h"
#include "owners.h"
#include "path_join.h"
#include "path_names.h"
#include "string_convert.h"
#include "trace.h"

namespace {

constexpr char kOptionsExtension[] = ".vmoptions";

// Why a file adds nothing, for the trace: `code` and its words.
void trace_ignored(const char* path, DWORD code, const char* reason, uint32_t line)
{
    if (line != 0)
        trace_result(code, "options file %s ignored, line %u: %s", path, line, reason);
    else
        trace_result(code, "options file %s ignored: %s", path, reason);
}

// The file's bytes into a new buffer with one byte of room behind them.
DWORD read_whole_file(const char* path, char** out_bytes, size_t* out_size, const char** reason)
{
    unique_hfile file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        DWORD error = GetLastError();
        *reason = is_directory(path) ? "it is a directory" : "it cannot be opened";
        return error;
    }
    *reason = "it cannot be read";
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        *reason = "it is not a file on a disk";
        return ERROR_INVALID_DATA;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size))
        return GetLastError();
    if (size.QuadPart > static_cast<LONGLONG>(kOptionsFileMaxBytes)) {
        *reason = "the file is larger than 64 KiB";
        return kOptionsFileTooLarge;
    }
    size_t expected = static_cast<size_t>(size.QuadPart);
    unique_malloc<char> bytes(static_cast<char*>(malloc(expected + 1)));
    if (!bytes)
        return ERROR_OUTOFMEMORY;
    size_t got = 0;
    while (got < expected) {
        DWORD chunk = 0;
        if (!ReadFile(file.get(), bytes.get() + got, static_cast<DWORD>(expected - got), &chunk, nullptr))
            return GetLastError();
        if (chunk == 0)
            break;  // shorter now than it was: what there is
        got += chunk;
    }
    *out_bytes = bytes.release();
    *out_size = got;
    return 0;
}

// A file's options in the ANSI code page, each NUL-terminated.
struct AnsiOptions {
    unique_malloc<char> text[kOptionsFileMaxOptions];
    int count = 0;
    size_t size = 0;  // bytes, the NULs included
};

// Converts the `count` options at `option` (UTF-8, each NUL-terminated)
// into the code page the Java runtime reads its options in, into *ansi.
// 0, or ERROR_NO_UNICODE_TRANSLATION for an option that code page cannot
// write exactly (the one after the ansi->count converted), or
// ERROR_OUTOFMEMORY.
DWORD convert_options(const char* option, int count, AnsiOptions* ansi)
{
    for (; ansi->count < count; ++ansi->count, option += strlen(option) + 1) {
        int wide_size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, option, -1, nullptr, 0);
        unique_malloc<wchar_t> wide(wide_size > 0 ? static_cast<wchar_t*>(malloc(sizeof(wchar_t) * wide_size))
                                                 : nullptr);
        // The text is UTF-8 (parse_options_file): only memory can lack here.
        if (!wide ||
            MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, option, -1, wide.get(), wide_size) != wide_size)
            return ERROR_OUTOFMEMORY;
        // wide_to_ansi is exact or gives nothing: no look-alike reaches the runtime.
        unique_malloc<char>& text = ansi->text[ansi->count];
        text.reset(wide_to_ansi(wide.get()));
        if (!text)
            return GetLastError() == ERROR_NO_UNICODE_TRANSLATION ? ERROR_NO_UNICODE_TRANSLATION : ERROR_OUTOFMEMORY;
        ansi->size += strlen(text.get()) + 1;
    }
    return 0;
}

// Appends the file's options `ansi` (at least one), on lines `lines`, to
// *options, with what they take on the Java command line in *line_length.
// kOptionsFileTooLarge when that is more than is left of the files'
// bound, ERROR_OUTOFMEMORY; *options is unchanged then.
DWORD append_options(FileJvmOptions* options, const AnsiOptions& ansi, const uint32_t* lines, size_t* line_length)
{
    // As the external start writes them: both starts get the same options,
    // so a file that would make that command line too long is no one's.
    *line_length = 0;
    for (int i = 0; i < ansi.count; ++i)
        *line_length += quoted_option_length(ansi.text[i].get()) + 1;
    if (*line_length > kOptionsFilesMaxCommandLineBytes - options->command_line_length)
        return kOptionsFileTooLarge;
    char* joined = static_cast<char*>(realloc(options->options.get(), options->size + ansi.size));
    if (joined == nullptr)
        return ERROR_OUTOFMEMORY;
    // realloc freed the old block or kept it: the owner takes the new one.
    options->options.release();
    options->options.reset(joined);
    char* at = joined + options->size;
    for (int i = 0; i < ansi.count; ++i) {
        size_t length = strlen(ansi.text[i].get()) + 1;
        memcpy(at, ansi.text[i].get(), length);
        at += length;
    }
    options->size += ansi.size;
    memcpy(options->lines + options->count, lines, sizeof lines[0] * static_cast<size_t>(ansi.count));
    options->count += ansi.count;
    options->command_line_length += *line_length;
    return 0;
}

// Appends the options of the file at `path` to *options, in the ANSI code
// page, or nothing at all; every outcome is traced.
void read_options_file(const char* path, FileJvmOptions* options)
{
    char* bytes_text = nullptr;
    size_t size = 0;
    const char* reason = nullptr;
    DWORD error = read_whole_file(path, &bytes_text, &size, &reason);
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        trace("options file %s: absent", path);
        return;
    }
    if (error != 0) {
        trace_ignored(path, error, reason, 0);
        return;
    }
    unique_malloc<char> bytes(bytes_text);
    int count = 0;
    OptionsFileFault fault;
    // Notepad's "Unicode" is UTF-16 LE with its mark: read as UTF-16, the
    // options then stand in a new block in UTF-8.
    bool utf16 = begins_with_utf16le_mark(bytes.get(), size);
    uint32_t lines[kOptionsFileMaxOptions];
    uint32_t code = 0;
    if (utf16) {
        char* converted = nullptr;
        code = parse_utf16_options_file(bytes.get(), size, &converted, &count, &fault, lines);
        if (code == 0)
            bytes.reset(converted);
    } else {
        code = parse_options_file(bytes.get(), size, &count, &fault, lines);
    }
    if (code != 0) {
        trace_ignored(path, code, fault.reason, fault.line);
        return;
    }

    // One option that the ANSI code page cannot write exactly refuses the file.
    AnsiOptions ansi;
    error = convert_options(bytes.get(), count, &ansi);
    if (error == ERROR_NO_UNICODE_TRANSLATION) {
        char words[96];
        _snprintf(words, sizeof words, "option %d cannot be written in the ANSI code page (%u)", ansi.count + 1,
                  GetACP());
        words[sizeof words - 1] = '\0';
        trace_ignored(path, ERROR_NO_UNICODE_TRANSLATION, words, 0);
        return;
    }
    if (error != 0) {
        trace_ignored(path, ERROR_OUTOFMEMORY, "no memory for its options", 0);
        return;
    }
    if (count == 0) {
        trace("options file %s: read, no options", path);
        return;
    }
    size_t line_length = 0;
    error = append_options(options, ansi, lines, &line_length);
    if (error == kOptionsFileTooLarge) {
        char words[160];
        _snprintf(words, sizeof words,
                  "its options take %u bytes of the Java command line, more than the %u left of the %u that "
                  "both files may take",
                  static_cast<unsigned>(line_length),
                  static_cast<unsigned>(kOptionsFilesMaxCommandLineBytes - options->command_line_length),
                  static_cast<unsigned>(kOptionsFilesMaxCommandLineBytes));
        words[sizeof words - 1] = '\0';
        trace_ignored(path, kOptionsFileTooLarge, words, 0);
    } else if (error != 0) {
        trace_ignored(path, ERROR_OUTOFMEMORY, "no memory for its options", 0);
    } else {
        trace("options file %s: read%s, %d option%s", path, utf16 ? " as UTF-16" : "", count,
              count == 1 ? "" : "s");
    }
}

// `folder` (`folder_length` bytes, with its closing separator or without),
// the launcher's name from `own_path` without its extension, and
// ".vmoptions"; null when out of memory.
char* options_file_path(const char* folder, size_t folder_length, const char* own_path)
{
    const char* name = file_name_part(own_path);
    const char* dot = strrchr(name, '.');
    size_t name_length = dot != nullptr ? static_cast<size_t>(dot - name) : strlen(name);
    size_t size = folder_length + 1 + name_length + sizeof kOptionsExtension;
    unique_malloc<char> path(static_cast<char*>(malloc(size)));
    size_t length = 0;
    if (!path || !join_path(path.get(), size - (sizeof kOptionsExtension - 1), folder, folder_length, name,
                            name_length, &length))
        return nullptr;
    memcpy(path.get() + length, kOptionsExtension, sizeof kOptionsExtension);
    return path.release();
}

}  // namespace

void read_options_files(const char* own_path, FileJvmOptions* options)
{
    const char* name = file_name_part(own_path);
    options->installation_path.reset(options_file_path(own_path, static_cast<size_t>(name - own_path), own_path));
    if (options->installation_path)
        read_options_file(options->installation_path.get(), options);
    options->installation_count = options->count;

    char folder[MAX_PATH + 1];
    DWORD length = exact_environment_variable("APPDATA", folder, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) {
        trace("options file of the user: none, APPDATA is %s",
              length > MAX_PATH                               ? "longer than 260 bytes"
              : GetLastError() == ERROR_NO_UNICODE_TRANSLATION ? "not exactly in the ANSI code page"
                                                              : "unset or empty");
        return;
    }
    // Room for the longest APPDATA, a backslash and the folder's name.
    char user_folder[MAX_PATH + sizeof kHomeDirectoryName + 1];
    size_t user_length = 0;
    if (join_path(user_folder, sizeof user_folder, folder, length, kHomeDirectoryName, sizeof kHomeDirectoryName - 1,
                  &user_length))
        options->user_path.reset(options_file_path(user_folder, user_length, own_path));
    if (options->user_path)
        read_options_file(options->user_path.get(), options);
}
