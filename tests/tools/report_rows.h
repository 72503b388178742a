// The report format of the test tools: one "key=value" row a line, values
// in UTF-8 with \\ \n \r \t and \xNN escapes (tests/support unescapes them).
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

inline std::string escape_row_value(const std::string& utf8)
{
    std::string out;
    for (unsigned char c : utf8) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char hex[8];
                snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

inline std::string utf8_of_wide(const wchar_t* text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], n, nullptr, nullptr);
    return utf8;
}

// Writes the report to the file named by SETUP_PROBE_OUTPUT, or to
// standard output. Returns the tool's exit code.
inline int write_report(const std::string& report)
{
    char path[MAX_PATH + 1];
    FILE* out = stdout;
    if (GetEnvironmentVariableA("SETUP_PROBE_OUTPUT", path, sizeof path) > 0)
        out = fopen(path, "wb");
    if (out == nullptr)
        return 1;
    fputs(report.c_str(), out);
    if (out != stdout)
        fclose(out);
    return 0;
}
