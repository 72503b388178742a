#include "jvm_options.h"

#include <stdlib.h>
#include <string.h>

#include "application.h"
#include "exact_ansi.h"
#include "option_quoting.h"

namespace {

// A property option: the prefix, the name, '=' and the value; on a command
// line quoted, all but the class path.
constexpr char kPropertyPrefix[] = "-D";
constexpr size_t kPropertyPrefixLength = sizeof kPropertyPrefix - 1;

char* append(char* at, const char* text)
{
    size_t length = strlen(text);
    memcpy(at, text, length);
    return at + length;
}

}  // namespace

DWORD build_jvm_options(const char* file_options, int file_option_count, size_t lead_room, char separator,
                        size_t trail_room, char** out_buffer, int* option_count)
{
    // The native directory as a full path when it fits, else relative.
    char full[MAX_PATH + 1];
    DWORD full_length = exact_full_path_name(kNativeDirectory, MAX_PATH + 1, full, nullptr);
    const char* native = full_length == 0 || full_length > MAX_PATH ? kNativeDirectory : full;

    bool quoted = separator != '\0';

    size_t length = kPropertyPrefixLength + strlen(kClassPathProperty) + 1;  // and '='
    for (const char* entry : kClassPath)
        length += strlen(entry) + 1;  // the entry and ';' (the last ';' is the separator)
    for (const LauncherProperty& p : kLauncherProperties)
        length += (quoted ? 2 : 0) + kPropertyPrefixLength + strlen(p.name) + 1 +
                  strlen(p.value != nullptr ? p.value : native) + 1;  // quotes, '=', separator
    const char* file_option = file_options;
    for (int i = 0; i < file_option_count; ++i, file_option += strlen(file_option) + 1)
        length += (quoted ? quoted_option_length(file_option) : strlen(file_option)) + 1;

    char* buffer = static_cast<char*>(malloc(lead_room + length + 1 + trail_room));
    *out_buffer = buffer;
    if (buffer == nullptr)
        return ERROR_OUTOFMEMORY;

    char* at = append(buffer + lead_room, kPropertyPrefix);
    at = append(at, kClassPathProperty);
    *at++ = '=';
    for (const char* entry : kClassPath) {
        at = append(at, entry);
        *at++ = ';';
    }
    at[-1] = separator;
    int count = 1;
    for (const LauncherProperty& p : kLauncherProperties) {
        if (quoted)
            *at++ = '"';
        at = append(at, kPropertyPrefix);
        at = append(at, p.name);
        *at++ = '=';
        at = append(at, p.value != nullptr ? p.value : native);
        if (quoted)
            *at++ = '"';
        *at++ = separator;
        ++count;
    }
    // After the six, so that they win as later options do.
    file_option = file_options;
    for (int i = 0; i < file_option_count; ++i, file_option += strlen(file_option) + 1) {
        at = quoted ? write_quoted_option(at, file_option) : append(at, file_option);
        *at++ = separator;
        ++count;
    }
    *at = '\0';
    if (option_count != nullptr)
        *option_count = count;
    return 0;
}
