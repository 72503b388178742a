// The small window setup shows while it unpacks a package that takes a
// while: what is being installed as caption (the version block's file
// description), a text of up to two lines, a progress bar and Cancel
// (the close box and Esc do the same). It runs on a thread of its own, so
// the work it reports on never waits for it; the work reads `cancelled`.
#pragma once

#include <windows.h>

#include <atomic>

#include "owners.h"

struct ProgressWindow {
    unique_handle thread;
    unique_handle finished;  // set when the work is over: no window any more
    unique_malloc<wchar_t> title;
    DWORD delay = 0;
    DWORD total = 0;
    std::atomic<DWORD> done{0};
    std::atomic<HWND> bar{nullptr};  // set while the bar is on the screen
    std::atomic<bool> cancelled{false};  // the user asked to stop
    UINT shown_position = 0;         // what the work thread last sent the bar

    ProgressWindow() = default;
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;
    ~ProgressWindow();
};

// Starts the thread that shows the window once `delay_ms` have passed, for work that runs from 0 to
// `total`. Without a thread (the system refused one) the work goes on and
// nothing is shown.
void progress_window_open(ProgressWindow* window, DWORD total, DWORD delay_ms);

// How far the work is; cheap enough to be called for every chunk.
void progress_window_update(ProgressWindow* window, DWORD done);

// Ends the window and its thread, and returns once the window is gone (or
// at once when it was never shown). The destructor calls it too.
void progress_window_close(ProgressWindow* window);
