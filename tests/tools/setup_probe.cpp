// setup-probe: reads its own command line and environment exactly as
// setup.exe does (the updater hand-shake included) and reports the outcome,
// to the file named by SETUP_PROBE_OUTPUT or to standard output:
//   result=<code>  wait_parent=0|1  allow_elevation=0|1  quiet=0|1  xzdec=0|1
//   properties=absent | properties=<text>   (UTF-8, escaped \\ \n \r \t \xNN)
//   recorded=none | recorded=<code>@<line>
#include <windows.h>

#include <cstdio>
#include <string>

#include "last_error.h"
#include "setup.h"
#include "setup_options.h"

const char* payload_kind = "msi";

static std::string escaped_utf8(const wchar_t* text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], n, nullptr, nullptr);
    std::string out;
    for (unsigned char c : utf8) {
        char hex[8];
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20) {
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

int main()
{
    DWORD result = read_command_line(GetCommandLineW());
    std::string report = "result=" + std::to_string(result) + "\n";
    report += "wait_parent=" + std::to_string(setup_options.wait_parent) + "\n";
    report += "allow_elevation=" + std::to_string(setup_options.allow_elevation) + "\n";
    report += "quiet=" + std::to_string(setup_options.quiet) + "\n";
    report += "xzdec=" + std::to_string(setup_options.xzdec) + "\n";
    report += installer_properties == nullptr ? std::string("properties=absent\n")
                                              : "properties=" + escaped_utf8(installer_properties) + "\n";
    report += last_error_file() == nullptr
                  ? std::string("recorded=none\n")
                  : "recorded=" + std::to_string(last_error_code()) + "@" + std::to_string(last_error_line()) + "\n";
    release_installer_properties();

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
