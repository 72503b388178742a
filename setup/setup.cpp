// setup.exe, the installer bootstrapper: entry, run modes, parent process,
// payload extraction and installer hand-off. Every failure is recorded
// here, at the call site that detects it, so the error report names this
// file and the line of that call.
#include "setup.h"

#include <shellapi.h>
#include <tlhelp32.h>

#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

#include "argument_text.h"
#include "error_report.h"
#include "last_error.h"
#include "owners.h"
#include "setup_options.h"
#include "string_convert.h"

// Records `code` with this source file and line, and gives it back.
#define RECORD(code) record_failure((code), __FILE_NAME__, __LINE__)

namespace {

DWORD record_failure(DWORD code, const char* file, int line)
{
    last_error_set(code, file, line);
    return code;
}

// The block installer_properties lies in (it may begin inside it).
wchar_t* properties_block = nullptr;

constexpr UINT kWow64QuestionString = 2;
constexpr size_t kValueLength = MAX_PATH;  // at most 260 characters of a value
const char kInstallDirVariable[] = "QUILLMERE_AUTOUPDATE_INSTALLDIR";
const wchar_t kInstallDirProperty[] = L"QUILLMERE_AUTOUPDATE_INSTALLDIR=\"";

// Update mode with the installation directory in `text` (one or two
// arguments, the last being the directory): makes it the one property.
void take_installation_directory(const char* text)
{
    UniqueMalloc<wchar_t> wide(ansi_to_wide(text));
    if (!wide) {
        RECORD(ERROR_OUTOFMEMORY);
        return;
    }
    int count = 0;
    UniqueLocal<wchar_t**> arguments(CommandLineToArgvW(wide.get(), &count));
    if (!arguments) {
        RECORD(GetLastError());
        return;
    }
    if (count != 1 && count != 2)
        return;
    const wchar_t* directory = arguments.get()[count - 1];
    size_t length = wcslen(directory);
    if (length >= 2 && directory[0] == L'"' && directory[length - 1] == L'"') {
        ++directory;
        length -= 2;
    }
    if (length == 0)
        return;
    size_t prefix = wcslen(kInstallDirProperty);
    wchar_t* property = static_cast<wchar_t*>(malloc((prefix + length + 2) * sizeof(wchar_t)));
    if (property == nullptr) {
        RECORD(ERROR_OUTOFMEMORY);
        return;
    }
    memcpy(property, kInstallDirProperty, prefix * sizeof(wchar_t));
    memcpy(property + prefix, directory, length * sizeof(wchar_t));
    property[prefix + length] = L'"';
    property[prefix + length + 1] = L'\0';
    installer_properties = properties_block = property;
}

// No directory on the command line: the updater may hand it over in the
// environment. Goes on in update mode when the variable holds a value.
void read_installation_directory_variable()
{
    // One free character in front of the value and two behind it, so that
    // the value can be put in quotes in place.
    char buffer[1 + kValueLength + 1 + 2];
    char* value = buffer + 1;
    SetLastError(0);
    DWORD length = GetEnvironmentVariableA(kInstallDirVariable, value, kValueLength + 1);
    if (length == 0) {
        DWORD error = GetLastError();
        if (error != ERROR_ENVVAR_NOT_FOUND)
            RECORD(error);
        return;
    }
    if (length > kValueLength) {
        RECORD(ERROR_NOT_ENOUGH_MEMORY);
        return;
    }
    if (!(length > 1 && value[0] == '"' && value[length - 1] == '"')) {
        buffer[0] = '"';
        value[length] = '"';
        value[length + 1] = '\0';
        value = buffer;
    }
    setup_options.allow_elevation = true;
    take_installation_directory(value);
    terminate_updater_parent();
}

// Pass-through mode: "--quiet" and "--xzdec", then the installer properties.
void read_pass_through(const char* rest)
{
    wchar_t* wide = ansi_to_wide(rest);
    if (wide == nullptr) {
        RECORD(ERROR_OUTOFMEMORY);
        return;
    }
    properties_block = wide;
    int quiet = 0, xzdec = 0;
    wchar_t* position = consume_option_wide(L"--quiet", wide, &quiet);
    position = consume_option_wide(L"--xzdec", position, &xzdec);
    setup_options.quiet = quiet != 0;
    setup_options.xzdec = xzdec != 0;
    installer_properties = rejoin_arguments(position);
}

}  // namespace

DWORD read_command_line(const wchar_t* command_line)
{
    if (command_line == nullptr || *command_line == L'\0')
        return 0;

    // The split only tells the program's own name, which the argument text follows.
    int count = 0;
    UniqueLocal<wchar_t**> arguments(CommandLineToArgvW(command_line, &count));
    if (!arguments) {
        DWORD error = GetLastError();
        RECORD(error);
        return error;
    }
    if (count < 1)
        return 0;
    const wchar_t* program = arguments.get()[0];
    const wchar_t* argument_text = wcsstr(command_line, program);
    if (argument_text == nullptr) {
        argument_text = command_line;
    } else {
        // Past the name and up to white space: passes a closing quote over.
        argument_text += wcslen(program);
        while (*argument_text != L'\0' && !iswctype(*argument_text, _SPACE))
            ++argument_text;
    }
    UniqueMalloc<char> ansi(wide_to_ansi(argument_text));
    if (!ansi) {
        RECORD(ERROR_GEN_FAILURE);
        return ERROR_GEN_FAILURE;
    }
    arguments.reset();

    int wait_parent = 0, allow_elevation = 0;
    const char* rest = consume_option("--wait-parent", ansi.get(), &wait_parent);
    rest = consume_option("--allow-elevation", rest, &allow_elevation);
    setup_options.wait_parent = wait_parent != 0;
    setup_options.allow_elevation = allow_elevation != 0;

    if (allow_elevation) {
        if (*rest != '\0')
            take_installation_directory(rest);
        terminate_updater_parent();
    } else if (*rest == '\0') {
        read_installation_directory_variable();
    } else {
        read_pass_through(rest);
    }
    return 0;
}

bool wow64_question_allows_install()
{
    if (setup_options.quiet || setup_options.xzdec)
        return true;
    // The updater's property, handed over or passed through, skips the question.
    if (installer_properties != nullptr && wcsstr(installer_properties, kInstallDirProperty) != nullptr)
        return true;

    using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
    HMODULE kernel = GetModuleHandleA("kernel32");
    if (kernel == nullptr)
        return true;
    auto is_wow64_process =
        reinterpret_cast<IsWow64ProcessFunction>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
    BOOL wow64 = FALSE;
    if (is_wow64_process == nullptr || !is_wow64_process(GetCurrentProcess(), &wow64) || !wow64)
        return true;

    char path[MAX_PATH + 1];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH + 1);
    if (length == 0)
        return true;
    path[length < MAX_PATH + 1 ? length : MAX_PATH] = '\0';
    char question[1024];
    if (LoadStringA(GetModuleHandleA(nullptr), kWow64QuestionString, question, 1024) <= 0)
        return true;
    // A box that cannot be shown is a failed probe like the others: the
    // install goes on rather than ending silently as if No had been answered.
    int answer = MessageBoxA(nullptr, question, path, MB_YESNO | MB_ICONQUESTION);
    return answer == IDYES || answer == 0;
}

DWORD find_parent_process(DWORD* parent_id, char** exe_name)
{
    UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return RECORD(GetLastError());
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    if (!Process32First(snapshot.get(), &entry))
        return RECORD(GetLastError());
    if (parent_id != nullptr)
        *parent_id = 0;

    DWORD own_id = GetCurrentProcessId();
    while (entry.th32ProcessID != own_id) {
        if (!Process32Next(snapshot.get(), &entry))
            return RECORD(GetLastError());
    }
    if (parent_id == nullptr)
        return 0;
    DWORD parent = entry.th32ParentProcessID;
    *parent_id = parent;

    if (exe_name != nullptr && parent != 0) {
        if (!Process32First(snapshot.get(), &entry))
            return RECORD(GetLastError());
        while (entry.th32ProcessID != parent) {
            if (!Process32Next(snapshot.get(), &entry))
                return RECORD(GetLastError());
        }
        size_t size = strlen(entry.szExeFile) + 1;
        char* name = static_cast<char*>(malloc(size));
        if (name == nullptr)
            return RECORD(ERROR_OUTOFMEMORY);
        memcpy(name, entry.szExeFile, size);
        *exe_name = name;
    }
    return 0;
}

void terminate_updater_parent()
{
    static const char kUpdaterEnding[] = "up2date.exe";
    const size_t ending = sizeof kUpdaterEnding - 1;

    DWORD parent = 0;
    char* exe_name = nullptr;
    DWORD found = find_parent_process(&parent, &exe_name);
    UniqueMalloc<char> name(exe_name);
    if (found != 0 || !name)
        return;
    size_t length = strlen(name.get());
    if (length < ending || memcmp(name.get() + length - ending, kUpdaterEnding, ending) != 0)
        return;

    UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, parent));
    if (!process) {
        RECORD(GetLastError());
        return;
    }
    if (!TerminateProcess(process.get(), 0))
        RECORD(GetLastError());
}

// A resource step failed: the system's code, and never 0 (an empty payload
// resource fails with a last error of 0 and must not count as success).
static DWORD resource_failure()
{
    DWORD error = GetLastError();
    return error != 0 ? error : ERROR_INVALID_DATA;
}

DWORD extract_payload_resource(HMODULE module, LPCSTR type, LPCSTR name)
{
    SetLastError(0);
    HRSRC resource = FindResourceA(module, name, type);
    if (resource == nullptr)
        return RECORD(resource_failure());
    DWORD size = SizeofResource(module, resource);
    if (size == 0)
        return RECORD(resource_failure());
    HGLOBAL loaded = LoadResource(module, resource);
    if (loaded == nullptr)
        return RECORD(resource_failure());
    const void* bytes = LockResource(loaded);
    if (bytes == nullptr)
        return RECORD(resource_failure());
    return extract_payload(static_cast<const BYTE*>(bytes), size);
}

DWORD extract_payload(const BYTE*, DWORD)
{
    return RECORD(ERROR_CALL_NOT_IMPLEMENTED);
}

void release_installer_properties()
{
    free(properties_block);
    properties_block = nullptr;
    installer_properties = nullptr;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // No to the question ends the run with 0, installing nothing.
    DWORD result = read_command_line(GetCommandLineW());
    if (result == 0 && wow64_question_allows_install())
        result = extract_payload_resource(GetModuleHandleA(nullptr), RT_RCDATA, MAKEINTRESOURCEA(12));
    DWORD exit_code = result == 0 ? 0 : show_error_report(result);
    release_installer_properties();
    release_program_names();
    return static_cast<int>(exit_code);
}
