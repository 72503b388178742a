// The steps of a setup run, in the order the entry takes them. Every
// failure on the way is recorded in the last-error record where it happens.
#pragma once

#include <windows.h>

#include "setup_run.h"

// Reads the command line into *run's options and installer properties,
// and in update mode ends an updater parent. Returns 0 to go on, or the
// code that ends the run (the line could not be split or converted).
DWORD read_command_line(SetupRun* run, const wchar_t* command_line);

// Asks a 32-bit setup on 64-bit Windows whether to go on. False when the
// user answered No; true when the question does not apply or was answered Yes.
bool wow64_question_allows_install(const SetupRun* run);

// Finds the parent of this process in a process snapshot: its id in
// *parent_id and, when asked, a new copy of its executable's file name in
// *exe_name (the caller frees it). Either out-argument may be null; the
// name is read only when both are given. Returns 0 or the recorded code.
DWORD find_parent_process(DWORD* parent_id, char** exe_name);

// Ends the parent process (exit code 0) when it is the application's
// updater, known by a file name ending in "up2date.exe".
void terminate_updater_parent();

// With --wait-parent: blocks until the parent process has ended. Failures
// are recorded and mean no wait.
void wait_for_parent();

// Finds, loads and locks the payload resource and hands it to extract_payload.
DWORD extract_payload_resource(SetupRun* run, HMODULE module, LPCSTR type, LPCSTR name, DWORD* installer_exit_code);

// Decodes the payload (one xz stream) into the package file; with --xzdec
// keeps the file in the current directory and stops, otherwise waits for
// the parent when asked, hands the file on by payload kind and deletes it.
// *installer_exit_code receives the installer's exit code when it ran.
DWORD extract_payload(SetupRun* run, const BYTE* bytes, DWORD size, DWORD* installer_exit_code);

// Runs the Windows Installer on the package at `path` with the reinstall
// mode and run's installer properties, and waits for it to end. 0 once it has
// run, whatever the installation's outcome, which *installer_exit_code
// receives (msiexec's exit code, or the recorded code of a failed read).
// A command line longer than a process may have is refused with 206.
DWORD run_system_installer(const SetupRun* run, const wchar_t* path, DWORD* installer_exit_code);

// The payload kind the build wrote into `module` beside the payload
// (IDR_PAYLOAD_KIND, its text and a NUL); "" when it is missing or unfit,
// which is refused as an unknown kind.
const char* read_payload_kind(HMODULE module);

// Releases run's installer properties; the entry calls it last.
void release_setup_run(SetupRun* run);
