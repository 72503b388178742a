// The launcher's trace log (common/trace_log.h): with
// BRACKMOOR_LAUNCHER_TRACE set, both roles append to the file it names (or,
// for the value "1", to %TEMP%\BrackmoorVC-launcher.log).
#pragma once

#include "trace_log.h"

// Opens the log for this process in `role` ("supervisor" or "host").
inline void trace_start(const char* role)
{
    trace_open("BRACKMOOR_LAUNCHER_TRACE", "BrackmoorVC-launcher.log", role);
}
