// One run of setup: made by the entry, handed to every step and to the
// error report. The options and properties are read from the command line
// and the environment once, at the start, and final before anything else runs.
#pragma once

#include <windows.h>

struct SetupRun {
    bool wait_parent = false;      // "--wait-parent": wait for the parent before installing
    bool allow_elevation = false;  // update mode: "--allow-elevation" or QUILLMERE_AUTOUPDATE_INSTALLDIR
    bool quiet = false;            // "--quiet": no question and no report, only the exit code
    bool xzdec = false;            // "--xzdec": only decode the package into the current directory
    // Set when the user cancelled the unpacking: the run ends with 1602 and no report.
    bool cancelled = false;
    // The room a package needed and found, in MB, where it was refused
    // for want of it (kHintNoRoom): the report's hint names both.
    DWORD room_needed_mb = 0;
    DWORD room_free_mb = 0;
    // The text appended to the installer's command line, or null when absent.
    wchar_t* installer_properties = nullptr;
    // The block of setup's own making that installer_properties lies in (it
    // may begin inside it); release_setup_run frees it.
    wchar_t* properties_block = nullptr;
    // What the payload is: "msi" (a Windows Installer package) or another
    // kind, which is refused. The entry reads the one the build wrote beside
    // the payload (read_payload_kind).
    const char* payload_kind = "";
};
