// The program name put in front of a command tail that is read as a whole
// command line: the runtime host's (the host skips it) and the one the
// in-process start splits the application's arguments behind. Nobody reads
// it; any name would do. Portable.
#pragma once

constexpr char kPlaceholderProgram[] = "run.exe ";  // with its blank
