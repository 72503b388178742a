// How this run of setup was asked to work: read from the command line and
// the environment once, at the start, and final before anything else runs.
#pragma once

#include <windows.h>

struct SetupOptions {
    bool wait_parent;      // "--wait-parent": wait for the parent before installing
    bool allow_elevation;  // update mode: "--allow-elevation" or QUILLMERE_AUTOUPDATE_INSTALLDIR
    bool quiet;            // "--quiet": no question and no report, only the exit code
    bool xzdec;            // "--xzdec": only decode the package into the current directory
};

extern SetupOptions setup_options;

// The text appended to the installer's command line, or null when absent.
extern wchar_t* installer_properties;
