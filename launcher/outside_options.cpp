#include "outside_options.h"

#include <stdlib.h>
#include <string.h>

#include "application.h"
#include "exact_ansi.h"
#include "message_boxes.h"
#include "owners.h"
#include "string_convert.h"
#include "resource.h"
#include "trace.h"

namespace {

// The variables the VM reads itself, then the one only java.exe reads.
const char* const kVmVariables[] = {"JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS"};
const char kJavaLauncherVariable[] = "JDK_JAVA_OPTIONS";

// The most lines of the VM's words and of options the box shows.
constexpr int kShownWordLines = 8;
constexpr int kShownOptions = 12;

// The value of variable `name` exactly in the ANSI code page (free()), or
// null when it is unset, empty or cannot be written so.
char* variable_value(const char* name)
{
    char probe[1];
    DWORD size = exact_environment_variable(name, probe, sizeof probe);
    if (size <= 1)
        return nullptr;
    unique_malloc<char> value(static_cast<char*>(malloc(size)));
    if (!value)
        return nullptr;
    DWORD length = exact_environment_variable(name, value.get(), size);
    if (length == 0 || length >= size)
        return nullptr;
    return value.release();
}

// Whether `at` in `words` lies on a line of HotSpot's notice of an
// environment variable ("Picked up JAVA_TOOL_OPTIONS: ..."), which names
// every option of it whether refused or not.
bool in_notice(const char* words, const char* at)
{
    const char* line = at;
    while (line > words && line[-1] != '\n' && line[-1] != '\r')
        --line;
    static const char kNotice[] = "Picked up ";
    return strncmp(line, kNotice, sizeof kNotice - 1) == 0;
}

// Whether `words` name `option` (NUL-terminated, or its first `length`
// bytes) outside a notice: the option as it was written, or, for a -XX:
// option, its name as HotSpot quotes it ('Name' or 'Name=value').
bool names_option(const char* words, const char* option, size_t length)
{
    if (length < 3)
        return false;  // too short to tell apart from ordinary words
    for (const char* at = strchr(words, '-'); at != nullptr; at = strchr(at + 1, '-'))
        if (strncmp(at, option, length) == 0 && !in_notice(words, at))
            return true;
    if (strncmp(option, "-XX:", 4) != 0)
        return false;
    const char* name = option + 4;
    if (name < option + length && (*name == '+' || *name == '-'))
        ++name;
    size_t name_length = 0;
    while (name + name_length < option + length && name[name_length] != '=')
        ++name_length;
    if (name_length == 0)
        return false;
    for (const char* at = strchr(words, '\''); at != nullptr; at = strchr(at + 1, '\''))
        if (strncmp(at + 1, name, name_length) == 0 && (at[1 + name_length] == '\'' || at[1 + name_length] == '=') &&
            !in_notice(words, at))
            return true;
    return false;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether `words` name one of the blank-separated options of `value`.
bool names_one_of(const char* words, const char* value)
{
    for (const char* at = value; *at != '\0';) {
        while (is_blank(*at))
            ++at;
        size_t length = 0;
        while (at[length] != '\0' && !is_blank(at[length]))
            ++length;
        if (length > 0 && names_option(words, at, length))
            return true;
        at += length;
    }
    return false;
}

// The options files' option `index` and the line saying where it is from
// (LocalFree), or null.
wchar_t* file_option_line(const FileJvmOptions* options, int index, const char* option)
{
    const char* file = index < options->installation_count ? options->installation_path.get()
                                                           : options->user_path.get();
    DWORD_PTR inserts[3] = {reinterpret_cast<DWORD_PTR>(option),
                            reinterpret_cast<DWORD_PTR>(file != nullptr ? file : ""),
                            static_cast<DWORD_PTR>(options->lines[index])};
    return format_resource_text(IDS_OPTION_IN_FILE, inserts);
}

// The line saying that `value` comes from variable `name` (LocalFree), or null.
wchar_t* variable_line(const char* name, const char* value)
{
    DWORD_PTR inserts[2] = {reinterpret_cast<DWORD_PTR>(value), reinterpret_cast<DWORD_PTR>(name)};
    return format_resource_text(IDS_OPTION_IN_VARIABLE, inserts);
}

// Appends the lines of the outside options to *text: with `named_only`,
// those the words name; at most kShownOptions. Returns how many there were.
int append_outside_options(unique_malloc<wchar_t>* text, const FileJvmOptions* options, const char* words,
                           bool named_only)
{
    int shown = 0;
    const char* option = options->options.get();
    for (int i = 0; i < options->count; ++i, option += strlen(option) + 1) {
        if (named_only && !names_option(words, option, strlen(option)))
            continue;
        if (shown++ < kShownOptions)
            append_piece(text, L"\r\n", file_option_line(options, i, option));
    }
    for (const char* name : kVmVariables) {
        unique_malloc<char> value(variable_value(name));
        if (!value || (named_only && !names_one_of(words, value.get())))
            continue;
        if (shown++ < kShownOptions)
            append_piece(text, L"\r\n", variable_line(name, value.get()));
    }
    return shown;
}

}  // namespace

void trace_environment_options()
{
    if (!tracing())
        return;
    const char* const names[] = {kVmVariables[0], kVmVariables[1], kJavaLauncherVariable};
    for (const char* name : names) {
        unique_malloc<char> value(variable_value(name));
        if (value)
            trace("%s is set: %s (%s)", name, value.get(),
                  name == kJavaLauncherVariable ? "read by java.exe only" : "read by the Java VM, in-process too");
    }
}

bool vm_refused_outside_options(const FileJvmOptions* options, jint result, const char* words)
{
    bool named = false, any = options->count > 0;
    const char* option = options->options.get();
    for (int i = 0; i < options->count && !named; ++i, option += strlen(option) + 1)
        named = names_option(words, option, strlen(option));
    for (const char* name : kVmVariables) {
        unique_malloc<char> value(variable_value(name));
        if (!value)
            continue;
        any = true;
        named = named || names_one_of(words, value.get());
    }
    if (!any)
        return false;  // the launcher's own options only: the runtime's fault, not the user's
    return result == JNI_EINVAL || ((result == JNI_ERR || result == JNI_ENOMEM) && named);
}

int show_refused_options_box(const FileJvmOptions* options, const char* runtime, const char* words,
                             const char* title)
{
    DWORD_PTR inserts[3] = {reinterpret_cast<DWORD_PTR>(kDisplayName), reinterpret_cast<DWORD_PTR>(runtime), 0};
    unique_hlocal<wchar_t> first(format_resource_text(IDS_OPTIONS_REFUSED, inserts));
    if (!first)
        return 0;
    unique_malloc<wchar_t> text(_wcsdup(first.get()));

    // The VM's first lines, without the empty ones.
    unique_malloc<char> copy(_strdup(words));
    if (copy) {
        const wchar_t* separator = L"\r\n\r\n";
        int lines = 0;
        for (char* line = strtok(copy.get(), "\r\n"); line != nullptr && lines < kShownWordLines;
             line = strtok(nullptr, "\r\n"), ++lines) {
            unique_malloc<wchar_t> wide(ansi_to_wide(line));
            if (wide)
                append_text(&text, separator, wide.get());
            separator = L"\r\n";
        }
    }

    DWORD_PTR name_insert[1] = {reinterpret_cast<DWORD_PTR>(kDisplayName)};
    append_piece(&text, L"\r\n\r\n", format_resource_text(IDS_OPTIONS_OUTSIDE, name_insert));
    if (append_outside_options(&text, options, words, true) == 0)
        append_outside_options(&text, options, words, false);

    const char* installation = options->installation_path ? options->installation_path.get() : "";
    inserts[1] = reinterpret_cast<DWORD_PTR>(installation);
    if (options->user_path) {
        inserts[2] = reinterpret_cast<DWORD_PTR>(options->user_path.get());
        append_piece(&text, L"\r\n\r\n", format_resource_text(IDS_OPTIONS_ADVICE, inserts));
    } else {
        append_piece(&text, L"\r\n\r\n", format_resource_text(IDS_OPTIONS_ADVICE_ONE_FILE, inserts));
    }
    if (!text)
        return show_message(first.get(), title, MB_ICONERROR);
    return show_message(text.get(), title, MB_ICONERROR);
}
