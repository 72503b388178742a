// create_process, in a file of its own: setup, which starts its installer
// otherwise, links the other process steps without it and its imports.
#include "processes.h"

#include <string.h>

#include "owners.h"

namespace {

// Whether standard handle `handle` goes on to a child: a file or pipe this
// process was given as inheritable. Console handles are left out.
bool passes_on(HANDLE handle)
{
    DWORD flags = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetHandleInformation(handle, &flags) &&
           (flags & HANDLE_FLAG_INHERIT) != 0 && GetFileType(handle) != FILE_TYPE_CHAR;
}

// Appends `handle` to the `*count` handles of `list` unless it is there
// already (stdout and stderr are often one handle; the list takes each once).
void add_once(HANDLE* list, size_t* count, HANDLE handle)
{
    for (size_t i = 0; i < *count; ++i)
        if (list[i] == handle)
            return;
    list[(*count)++] = handle;
}

}  // namespace

DWORD create_process(const char* application, char* command_line, DWORD flags, const HANDLE* inherited,
                     size_t inherited_count, PROCESS_INFORMATION* process)
{
    if (inherited_count > kMostInheritedHandles)
        return ERROR_INVALID_PARAMETER;
    HANDLE list[kMostInheritedHandles + 3];
    size_t count = 0;
    for (size_t i = 0; i < inherited_count; ++i)
        add_once(list, &count, inherited[i]);

    STARTUPINFOEXA startup;
    memset(&startup, 0, sizeof startup);
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
    HANDLE* slots[] = {&startup.StartupInfo.hStdInput, &startup.StartupInfo.hStdOutput,
                       &startup.StartupInfo.hStdError};
    const DWORD kinds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
        HANDLE standard = GetStdHandle(kinds[i]);
        if (!passes_on(standard))
            continue;
        *slots[i] = standard;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        add_once(list, &count, standard);
    }

    // Nothing to inherit: inheritance off. (Wine passes every inheritable
    // handle for an empty list.)
    if (count == 0) {
        if (!CreateProcessA(application, command_line, nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                            &startup.StartupInfo, process))
            return GetLastError();
        return 0;
    }

    // Inheritance on, limited to the list.
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    unique_malloc<void> block(malloc(size));
    if (!block)
        return ERROR_OUTOFMEMORY;
    auto attributes = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(block.get());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size))
        return GetLastError();
    DWORD error = 0;
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list, count * sizeof(HANDLE),
                                   nullptr, nullptr))
        error = GetLastError();
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = attributes;
    if (error == 0 && !CreateProcessA(application, command_line, nullptr, nullptr, TRUE,
                                      flags | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                                      process))
        error = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    return error;
}
