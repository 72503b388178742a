// Laying out the stand-in Java runtime as Java homes for the launcher's
// end-to-end tests, and reading the rows the stand-ins log.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "programs.h"

// A file of the stand-in runtime (jvm.dll, java.exe, javaw.exe).
inline std::wstring stand_in(const wchar_t* file)
{
    std::wstring bin = test_directory();
    return bin.substr(0, bin.find_last_of(L'\\')) + L"\\stand-in-runtime\\" + file;
}

inline bool make_directories(const std::wstring& path)
{
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(path.c_str(), nullptr);
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Java home parts to lay out.
enum JavaHomePart : unsigned { kClientJvm = 1, kServerJvm = 2, kJavaExe = 4, kJavawExe = 8 };

inline bool make_java_home(const std::wstring& home, unsigned parts)
{
    bool ok = make_directories(home + L"\\bin");
    if (parts & kClientJvm)
        ok = ok && make_directories(home + L"\\bin\\client") &&
             CopyFileW(stand_in(L"jvm.dll").c_str(), (home + L"\\bin\\client\\jvm.dll").c_str(), FALSE);
    if (parts & kServerJvm)
        ok = ok && make_directories(home + L"\\bin\\server") &&
             CopyFileW(stand_in(L"jvm.dll").c_str(), (home + L"\\bin\\server\\jvm.dll").c_str(), FALSE);
    if (parts & kJavaExe)
        ok = ok && CopyFileW(stand_in(L"java.exe").c_str(), (home + L"\\bin\\java.exe").c_str(), FALSE);
    if (parts & kJavawExe)
        ok = ok && CopyFileW(stand_in(L"javaw.exe").c_str(), (home + L"\\bin\\javaw.exe").c_str(), FALSE);
    return ok;
}

// The lines of a log file (CR LF or LF), none when it is missing.
inline std::vector<std::string> log_rows(const std::wstring& path)
{
    std::vector<std::string> rows;
    std::string text = read_file(path);
    if (text == "<missing>")
        return rows;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string row = text.substr(start, end - start);
        if (!row.empty() && row.back() == '\r')
            row.pop_back();
        rows.push_back(row);
        start = end + 1;
    }
    return rows;
}

// The rest of every row that begins with `key`, in order.
inline std::vector<std::string> rows_after(const std::vector<std::string>& rows, const std::string& key)
{
    std::vector<std::string> found;
    for (const std::string& row : rows)
        if (row.compare(0, key.size(), key) == 0)
            found.push_back(row.substr(key.size()));
    return found;
}

// How many rows begin with `key`.
inline int count(const std::vector<std::string>& rows, const std::string& key)
{
    return static_cast<int>(rows_after(rows, key).size());
}

// The rest of the first row that begins with `key`, or "<none>".
inline std::string first_after(const std::vector<std::string>& rows, const std::string& key)
{
    std::vector<std::string> found = rows_after(rows, key);
    return found.empty() ? "<none>" : found[0];
}
