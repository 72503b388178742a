// setup-probe: reads its own command line and environment exactly as
// setup.exe does (the updater hand-shake included) and reports the outcome,
// to the file named by SETUP_PROBE_OUTPUT or to standard output:
//   result=<code>  wait_parent=0|1  allow_elevation=0|1  quiet=0|1  xzdec=0|1
//   properties=absent | properties=<text>   (UTF-8, escaped \\ \n \r \t \xNN)
//   recorded=none | recorded=<code>@<line>
// With SETUP_PROBE_REPORT=<code> it then ends as a failed run of setup
// ends: the code is recorded here and the error report decides the exit
// code (a box unless the command line made the run quiet).
// SETUP_PROBE_RECORD=<code> records that code instead, and
// SETUP_PROBE_HINT=<hint> records it with that next step (ReportHint).
#include <windows.h>

#include <cstdlib>
#include <string>

#include "error_report.h"
#include "last_error.h"
#include "program_name.h"
#include "report_rows.h"
#include "setup.h"

namespace {

// SETUP_PROBE_REPORT=<code>: ends as a failed run of setup ends, with the
// code (or SETUP_PROBE_RECORD's, with SETUP_PROBE_HINT's next step)
// recorded here; the error report's exit code.
int end_as_failed_run(SetupRun* run, const char* report_code)
{
    DWORD code = strtoul(report_code, nullptr, 0);
    char recorded[16], hint[16];
    DWORD recorded_code = code, recorded_hint = kHintNone;
    if (GetEnvironmentVariableA("SETUP_PROBE_RECORD", recorded, sizeof recorded) > 0)
        recorded_code = strtoul(recorded, nullptr, 0);
    if (GetEnvironmentVariableA("SETUP_PROBE_HINT", hint, sizeof hint) > 0)
        recorded_hint = strtoul(hint, nullptr, 0);
    last_error_set(recorded_code, __FILE_NAME__, __LINE__, recorded_hint);
    DWORD exit_code = show_error_report(run, code);
    release_setup_run(run);
    release_program_names();
    return static_cast<int>(exit_code);
}

// The default: reports what reading the command line (with `result`) made
// of the run.
int report_command_line(SetupRun* run, DWORD result)
{
    std::string report = "result=" + std::to_string(result) + "\n";
    report += "wait_parent=" + std::to_string(run->wait_parent) + "\n";
    report += "allow_elevation=" + std::to_string(run->allow_elevation) + "\n";
    report += "quiet=" + std::to_string(run->quiet) + "\n";
    report += "xzdec=" + std::to_string(run->xzdec) + "\n";
    report += run->installer_properties == nullptr
                  ? std::string("properties=absent\n")
                  : "properties=" + escape_row_value(utf8_of_wide(run->installer_properties)) + "\n";
    report += last_error_file() == nullptr
                  ? std::string("recorded=none\n")
                  : "recorded=" + std::to_string(last_error_code()) + "@" + std::to_string(last_error_line()) + "\n";
    release_setup_run(run);
    return write_report(report);
}

}  // namespace

int main()
{
    SetupRun run;
    DWORD result = read_command_line(&run, GetCommandLineW());
    char report_code[16];
    if (GetEnvironmentVariableA("SETUP_PROBE_REPORT", report_code, sizeof report_code) > 0)
        return end_as_failed_run(&run, report_code);
    return report_command_line(&run, result);
}
