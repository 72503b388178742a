// The progress window and its thread. The work thread only stores how far
// it is and posts the bar's new position; the window thread owns every
// window and waits on its messages and on the end of the work at once.
#include "progress_window.h"

#include <commctrl.h>

#include <stdint.h>

#include "error_report.h"
#include "processes.h"
#include "resource.h"
#include "string_convert.h"

namespace {

const wchar_t kWindowClass[] = L"BrackmoorSetupProgress";
const wchar_t kText[] = L"Preparing the installation\u2026";
constexpr UINT kBarRange = 1000;  // fine enough for a bar of a few hundred pixels
constexpr int kClientWidth = 360, kClientHeight = 92, kMargin = 16;

UINT bar_position(DWORD done, DWORD total)
{
    if (total == 0)
        return 0;
    return static_cast<UINT>(static_cast<uint64_t>(done) * kBarRange / total);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The unpacking cannot be stopped halfway: closing is not offered.
    if (message == WM_CLOSE)
        return 0;
    if (message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_CLOSE)
        return 0;
    return DefWindowProcW(window, message, wparam, lparam);
}

// The font of message boxes, so the window reads like the program's boxes.
HFONT message_font()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return nullptr;
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

// Creates the window with its text and bar, centred on the work area.
HWND create_window(const wchar_t* title, HFONT font, HWND* bar)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT));
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = kWindowClass;
    window_class.hIcon = LoadIconW(instance, IDI_LOGO_NAME);
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;

    const DWORD style = WS_POPUP | WS_CAPTION | WS_BORDER;
    RECT frame = {0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    int left = area.left + (area.right - area.left - width) / 2;
    int top = area.top + (area.bottom - area.top - height) / 2;
    HWND window = CreateWindowExW(WS_EX_DLGMODALFRAME, kWindowClass, title, style, left, top, width, height,
                                  nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return nullptr;
    const int inner = kClientWidth - 2 * kMargin;
    HWND text = CreateWindowExW(0, L"STATIC", kText, WS_CHILD | WS_VISIBLE | SS_LEFT, kMargin, kMargin, inner, 20,
                                window, nullptr, instance, nullptr);
    *bar = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, kMargin, kMargin + 32, inner, 20,
                           window, nullptr, instance, nullptr);
    if (text == nullptr || *bar == nullptr) {
        DestroyWindow(window);
        return nullptr;
    }
    if (font != nullptr)
        SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(*bar, PBM_SETRANGE32, 0, kBarRange);
    return window;
}

DWORD WINAPI window_thread(void* parameter)
{
    ProgressWindow* progress = static_cast<ProgressWindow*>(parameter);
    // Work that is over within the delay never shows the window.
    if (WaitForSingleObject(progress->finished.get(), progress->delay) != WAIT_TIMEOUT)
        return 0;

    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    HFONT font = message_font();
    HWND bar = nullptr;
    HWND window = create_window(progress->title ? progress->title.get() : L"setup", font, &bar);
    if (window != nullptr) {
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
        // From here the work thread posts positions; the one it may have
        // passed before is set now.
        progress->bar.store(bar);
        SendMessageW(bar, PBM_SETPOS, bar_position(progress->done.load(), progress->total), 0);
        HANDLE finished = progress->finished.get();
        for (;;) {
            DWORD woken = MsgWaitForMultipleObjects(1, &finished, FALSE, INFINITE, QS_ALLINPUT);
            if (woken != WAIT_OBJECT_0 + 1)
                break;
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        progress->bar.store(nullptr);
        DestroyWindow(window);
    }
    if (font != nullptr)
        DeleteObject(font);
    return 0;
}

}  // namespace

ProgressWindow::~ProgressWindow() { progress_window_close(this); }

void progress_window_open(ProgressWindow* window, DWORD total, DWORD delay_ms)
{
    window->total = total;
    window->delay = delay_ms;
    const char* title = program_title();
    window->title.reset(ansi_to_wide(title != nullptr ? title : "setup"));
    window->finished.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!window->finished)
        return;
    window->thread.reset(CreateThread(nullptr, 0, window_thread, window, 0, nullptr));
}

void progress_window_update(ProgressWindow* window, DWORD done)
{
    if (!window->thread)
        return;
    window->done.store(done);
    UINT position = bar_position(done, window->total);
    if (position == window->shown_position)
        return;
    HWND bar = window->bar.load();
    if (bar == nullptr)
        return;
    window->shown_position = position;
    PostMessageW(bar, PBM_SETPOS, position, 0);
}

void progress_window_close(ProgressWindow* window)
{
    if (!window->thread)
        return;
    DWORD error = GetLastError();
    SetEvent(window->finished.get());
    wait_without_timeout(window->thread.get());
    window->thread.reset();
    SetLastError(error);
}
