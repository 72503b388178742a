// payload-probe: hands the bytes of a file to setup's payload extraction as
// if they were its payload resource, and reports the outcome, to the file
// named by SETUP_PROBE_OUTPUT or to standard output:
//   result=<code>   installer=<msiexec's exit code, 0 when it did not run>
//   recorded=none | recorded=<code>@<line>
//
//   payload-probe FILE xzdec|install [KIND]
// xzdec: decode into the current directory and keep the file (as --xzdec);
// install: decode into the temporary directory and hand on by KIND ("msi").
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "error_report.h"
#include "last_error.h"
#include "report_rows.h"
#include "setup.h"
#include "setup_options.h"

const char* payload_kind = "msi";

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    FILE* in = fopen(argv[1], "rb");
    if (in == nullptr)
        return 3;
    std::vector<BYTE> bytes;
    BYTE buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    fclose(in);
    setup_options.xzdec = strcmp(argv[2], "xzdec") == 0;
    if (argc > 3)
        payload_kind = argv[3];

    DWORD installer_exit_code = 0;
    DWORD result = extract_payload(bytes.data(), static_cast<DWORD>(bytes.size()), &installer_exit_code);
    std::string report = "result=" + std::to_string(result) + "\n";
    report += "installer=" + std::to_string(installer_exit_code) + "\n";
    report += last_error_file() == nullptr
                  ? std::string("recorded=none\n")
                  : "recorded=" + std::to_string(last_error_code()) + "@" + std::to_string(last_error_line()) + "\n";
    release_program_names();

    return write_report(report);
}
