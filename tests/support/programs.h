// Test helpers: run a Windows program with an exact command line,
// environment and working directory, wait for it with a bound, and see and
// answer the message boxes it shows (through msgbox-driver.exe).
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "owners.h"

// Folder of the running test program; the programs under test and the test
// tools are built into the same folder.
std::wstring test_directory();

// `argument` quoted so that CommandLineToArgvW gives it back unchanged.
std::wstring quote_argument(const std::wstring& argument);

struct ProgramRun {
    std::wstring command_line;       // passed to CreateProcessW as it is
    std::wstring application;        // the executable; empty: taken from the command line
    std::wstring working_directory;  // empty: this process's
    std::vector<std::pair<std::wstring, std::wstring>> set_environment;
    std::vector<std::wstring> unset_environment;
    std::vector<HANDLE> inherited;   // inheritable handles the program inherits; none: no inheritance
};

// A started program and all its descendants, in a job of their own: the
// whole tree is ended when the owner goes, so no test leaves a process behind.
class RunningProgram {
public:
    // Starts `run`; returns 0 or the Win32 error of the start.
    DWORD start(const ProgramRun& run);
    DWORD pid() const { return pid_; }
    HANDLE process() const { return process_.get(); }
    // Waits at most `timeout_ms`; true and the exit code once it has ended.
    bool wait(DWORD timeout_ms, DWORD* exit_code);
    // Ends the program and its descendants now.
    void kill();
    // Lets go of the program's handle (once it has ended, so that it leaves
    // the system's process list); its descendants stay in the job.
    void forget_process() { process_.reset(); }
    ~RunningProgram() { kill(); }

private:
    unique_handle job_;
    unique_handle process_;
    DWORD pid_ = 0;
};

// Starts `run` into `program` as a process that gets the id `id`, which a
// process that has ended (all its handles closed) had. Wine gives ids that
// were given up back in the order they were given up, and threads take
// ids from the same pool: short-lived threads turn the pool round until
// `id` is next. Returns 0, ERROR_NOT_FOUND when the id did not come round,
// or the error of the start.
DWORD start_with_reused_id(DWORD id, const ProgramRun& run, RunningProgram* program);

struct MessageBoxSeen {
    DWORD pid = 0;
    std::string caption;  // UTF-8
    std::string text;     // UTF-8
    std::string icon;     // error, warning, question, information, none, unknown
    std::vector<std::string> buttons;
    RECT window{};  // the box with its frame, in screen pixels
    std::string pressed;
};

// Waits at most `timeout_ms` for a message box of process `pid` or its
// descendants, reads it and presses `press` ("OK", "Yes", "No", or "none"
// to leave it open). Returns the driver's exit code: 0 seen (and pressed),
// 2 no box in time, 3 no such button, other values for driver failures.
int answer_message_box(DWORD pid, const char* press, DWORD timeout_ms, MessageBoxSeen* seen);

struct ProgressWindowSeen {
    DWORD pid = 0;
    std::string caption;  // UTF-8
    std::string text;     // UTF-8
    long position = -1;   // of the progress bar
    long limit = -1;      // the bar's upper limit
    RECT window{};
    long client_width = -1, client_height = -1;
    long text_font_height = -1;  // of the text as drawn on the screen, in pixels
    std::string button;          // the Cancel button's text (UTF-8)
    std::string pressed;         // what cancelled it, once it has gone
};

// Waits at most `timeout_ms` for a window with a progress bar of process
// `pid` or its descendants and reads it. Returns the driver's exit code:
// 0 seen, 2 no such window in time.
int read_progress_window(DWORD pid, DWORD timeout_ms, ProgressWindowSeen* seen);

// The same, then cancels the window as `press` says (cancel, close,
// escape, twice; early: a close posted as soon as the window exists, before
// it is read) and waits for it to go. Returns the driver's exit code: 0
// gone, 2 no such window in time, 1 the window stayed.
int press_progress_window(DWORD pid, const char* press, DWORD timeout_ms, ProgressWindowSeen* seen);

// Runs a program to its end: answers up to `answers.size()` boxes with the
// given buttons in order, then waits for the exit. False (and the program
// ended) when a box is missing or the program outlives `timeout_ms`.
struct CompletedRun {
    std::vector<MessageBoxSeen> boxes;
    DWORD exit_code = 0;
    bool ended = false;
    std::string failure;  // what went wrong, for the test's message
};
CompletedRun run_program(const ProgramRun& run, const std::vector<const char*>& answers, DWORD timeout_ms = 60000);

// A new, empty folder under the temporary directory (or under `base`),
// removed with all it holds when the owner goes.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    explicit TemporaryDirectory(const std::wstring& base);
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
};

// Copies a built program of the test folder into `directory` as `name`;
// returns the new path (empty on failure).
std::wstring copy_program(const wchar_t* program, const std::wstring& directory, const std::wstring& name);

// The rows "key=value" of a file written by a test tool (values unescaped).
std::vector<std::pair<std::string, std::string>> read_key_values(const std::wstring& path);
std::string value_of(const std::vector<std::pair<std::string, std::string>>& rows, const char* key);

// Whole-file helpers; read_file gives "<missing>" when the file cannot be read.
std::string read_file(const std::wstring& path);
bool write_file(const std::wstring& path, const std::string& data);
// Names in `directory` matching `pattern`, without "." and "..".
std::vector<std::wstring> files_in(const std::wstring& directory, const wchar_t* pattern = L"*");

std::string utf8_of(const std::wstring& text);
std::wstring wide_of(const std::string& utf8);

// Whether this test program is a 32-bit process on 64-bit Windows, where
// setup asks its WOW64 question.
bool under_wow64();

// The Windows path of a path of the Linux machine the tests run on: Wine's
// default prefix shows the Linux root as drive Z:, which the tests that
// read the source tree or use a file system mounted there rely on.
std::wstring linux_path_in_wine(const std::wstring& linux_path);
