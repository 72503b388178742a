// Where setup records a failure, as its own code records it: payload-probe
// runs setup's payload step on a setup program's payload resource, in the
// surroundings of that program's run, and reports the code and the line
// of setup.cpp it was recorded at. A report must name that line.
#pragma once

#include <string>

#include "programs.h"

// What payload-probe records for the payload of `program` (a path) in
// `mode` ("xzdec" or "install") and payload kind `kind`, run with the
// environment and working directory of `surroundings`: "<code>@<line>",
// "none", or what went wrong.
inline std::string recorded_by_setup(const std::wstring& program, const wchar_t* mode,
                                     const ProgramRun& surroundings, const wchar_t* kind = L"msi")
{
    TemporaryDirectory work;
    std::wstring output = work.path() + L"\\probe.txt";
    ProgramRun run = surroundings;
    run.application = test_directory() + L"\\payload-probe.exe";
    run.command_line = quote_argument(run.application) + L" --module " + quote_argument(program) + L" " + mode +
                       L" " + kind;
    run.set_environment.push_back({L"SETUP_PROBE_OUTPUT", output});
    CompletedRun done = run_program(run, {}, 60000);
    if (!done.ended)
        return "payload-probe: " + done.failure;
    return value_of(read_key_values(output), "recorded");
}

// The line of a record "<code>@<line>"; -1 when it names none.
inline int recorded_line(const std::string& recorded)
{
    size_t at = recorded.find('@');
    return at == std::string::npos ? -1 : atoi(recorded.c_str() + at + 1);
}
