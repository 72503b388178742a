// The progress window and its thread. The work thread only stores how far
// it is and posts the bar's new position; the window thread owns every
// window and waits on its messages and on the end of the work at once.
#include "progress_window.h"

#include <commctrl.h>

#include <stdint.h>

#include "owners.h"
#include "processes.h"
#include "program_name.h"
#include "resource.h"
#include "string_convert.h"

namespace {

const wchar_t kWindowClass[] = L"BrackmoorSetupProgress";
constexpr UINT kBarRange = 1000;  // fine enough for a bar of a few hundred pixels
// The layout at 96 DPI (100 %), scaled to the window's DPI.
constexpr int kClientWidth = 360, kClientHeight = 92, kMargin = 16, kLineHeight = 20, kBarTop = 48;
constexpr UINT kBaseDpi = 96;
const DWORD kStyle = WS_POPUP | WS_CAPTION | WS_BORDER, kExStyle = WS_EX_DLGMODALFRAME;

UINT bar_position(DWORD done, DWORD total)
{
    if (total == 0)
        return 0;
    return static_cast<UINT>(static_cast<uint64_t>(done) * kBarRange / total);
}

// user32's functions for a window's own DPI (Windows 10 1607 and later),
// looked up at run time: the program also runs on Windows 7, where every
// window has the system's DPI.
struct DpiFunctions {
    UINT(WINAPI* dpi_for_window)(HWND);
    BOOL(WINAPI* parameters_for_dpi)(UINT, UINT, void*, UINT, UINT);
    BOOL(WINAPI* adjust_for_dpi)(RECT*, DWORD, BOOL, DWORD, UINT);
};

DpiFunctions dpi_functions()
{
    HMODULE user32 = GetModuleHandleW(L"user32.dll");  // imported, so loaded: nothing is searched
    DpiFunctions f{};
    if (user32 == nullptr)
        return f;
    f.dpi_for_window = reinterpret_cast<decltype(f.dpi_for_window)>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
    f.parameters_for_dpi = reinterpret_cast<decltype(f.parameters_for_dpi)>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SystemParametersInfoForDpi")));
    f.adjust_for_dpi = reinterpret_cast<decltype(f.adjust_for_dpi)>(
        reinterpret_cast<void*>(GetProcAddress(user32, "AdjustWindowRectExForDpi")));
    return f;
}

// The DPI the system lays every window out for, the one the functions
// without "ForDpi" answer for.
UINT system_dpi()
{
    HDC screen = GetDC(nullptr);
    int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

// The window and its controls, laid out for one DPI at a time.
struct Layout {
    DpiFunctions dpi_functions;
    HWND window = nullptr, text = nullptr, bar = nullptr;
    HFONT font = nullptr;  // the text's, made for the DPI of the last layout
};

int scaled(int length, UINT dpi) { return MulDiv(length, static_cast<int>(dpi), kBaseDpi); }

// The font of message boxes at `dpi`, so the window reads like the
// program's boxes.
HFONT message_font(const DpiFunctions& functions, UINT dpi)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (functions.parameters_for_dpi != nullptr) {
        if (!functions.parameters_for_dpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
            return nullptr;
    } else {
        if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
            return nullptr;
        // Given for the system's DPI.
        metrics.lfMessageFont.lfHeight =
            MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(system_dpi()));
    }
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

// Sizes the window, its controls and the text's font for `dpi`: at
// `placed` (the rectangle the system suggests on a change of DPI) or, when
// null, centred on the work area.
void lay_out(Layout* layout, UINT dpi, const RECT* placed)
{
    HFONT font = message_font(layout->dpi_functions, dpi);
    if (font != nullptr) {
        SendMessageW(layout->text, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        if (layout->font != nullptr)
            DeleteObject(layout->font);
        layout->font = font;
    }
    int left, top, width, height;
    if (placed != nullptr) {
        left = placed->left;
        top = placed->top;
        width = placed->right - placed->left;
        height = placed->bottom - placed->top;
    } else {
        RECT frame = {0, 0, scaled(kClientWidth, dpi), scaled(kClientHeight, dpi)};
        if (layout->dpi_functions.adjust_for_dpi != nullptr)
            layout->dpi_functions.adjust_for_dpi(&frame, kStyle, FALSE, kExStyle, dpi);
        else
            AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
        width = frame.right - frame.left;
        height = frame.bottom - frame.top;
        RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        left = area.left + (area.right - area.left - width) / 2;
        top = area.top + (area.bottom - area.top - height) / 2;
    }
    SetWindowPos(layout->window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    const int margin = scaled(kMargin, dpi), inner = scaled(kClientWidth - 2 * kMargin, dpi);
    const int line = scaled(kLineHeight, dpi);
    MoveWindow(layout->text, margin, margin, inner, line, TRUE);
    MoveWindow(layout->bar, margin, scaled(kBarTop, dpi), inner, line, TRUE);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The unpacking cannot be stopped halfway: closing is not offered.
    if (message == WM_CLOSE)
        return 0;
    if (message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_CLOSE)
        return 0;
    // Moved to a monitor of another DPI, or the user changed its scale.
    if (message == WM_DPICHANGED) {
        Layout* layout = reinterpret_cast<Layout*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (layout != nullptr)
            lay_out(layout, HIWORD(wparam), reinterpret_cast<const RECT*>(lparam));
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Creates the window with its text and bar, laid out for the DPI of the
// monitor it appears on.
bool create_window(const wchar_t* title, Layout* layout)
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
        return false;

    // Made where it will be shown, so that it has that monitor's DPI; its
    // size follows from the DPI.
    RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    layout->window = CreateWindowExW(kExStyle, kWindowClass, title, kStyle, (area.left + area.right) / 2,
                                     (area.top + area.bottom) / 2, 1, 1, nullptr, nullptr, instance, nullptr);
    if (layout->window == nullptr)
        return false;
    // Loaded in the user's language, as far as the table has it.
    wchar_t text[256] = {};
    LoadStringW(instance, IDS_PROGRESS_TEXT, text, 256);
    layout->text = CreateWindowExW(0, L"STATIC", text, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 0, 0,
                                   layout->window, nullptr, instance, nullptr);
    layout->bar = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, layout->window,
                                  nullptr, instance, nullptr);
    if (layout->text == nullptr || layout->bar == nullptr) {
        DestroyWindow(layout->window);
        layout->window = nullptr;
        return false;
    }
    SendMessageW(layout->bar, PBM_SETRANGE32, 0, kBarRange);
    UINT dpi = layout->dpi_functions.dpi_for_window != nullptr ? layout->dpi_functions.dpi_for_window(layout->window)
                                                               : system_dpi();
    lay_out(layout, dpi != 0 ? dpi : system_dpi(), nullptr);
    SetWindowLongPtrW(layout->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(layout));
    return true;
}

DWORD WINAPI window_thread(void* parameter)
{
    ProgressWindow* progress = static_cast<ProgressWindow*>(parameter);
    // Work that is over within the delay never shows the window.
    if (WaitForSingleObject(progress->finished.get(), progress->delay) != WAIT_TIMEOUT)
        return 0;

    // comctl32 is loaded only here, for a window that shows: a run without
    // one never loads it (under Wine, loading it starts the desktop
    // process, which the program would wait for). The manifest's
    // dependency makes this Common Controls 6; without the bar's class
    // there is no window, and the work goes on without it.
    using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    unique_hmodule comctl32(LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    auto init_common_controls = comctl32 ? reinterpret_cast<InitFunction>(reinterpret_cast<void*>(
                                               GetProcAddress(comctl32.get(), "InitCommonControlsEx")))
                                         : nullptr;
    if (init_common_controls == nullptr)
        return 0;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    init_common_controls(&controls);
    Layout layout;
    layout.dpi_functions = dpi_functions();
    if (create_window(progress->title.get(), &layout)) {
        HWND bar = layout.bar;
        ShowWindow(layout.window, SW_SHOWNORMAL);
        UpdateWindow(layout.window);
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
        DestroyWindow(layout.window);
    }
    if (layout.font != nullptr)
        DeleteObject(layout.font);
    return 0;
}

}  // namespace

ProgressWindow::~ProgressWindow() { progress_window_close(this); }

void progress_window_open(ProgressWindow* window, DWORD total, DWORD delay_ms)
{
    window->total = total;
    window->delay = delay_ms;
    // Null only when memory ran out: the window then has no caption.
    window->title.reset(ansi_to_wide(program_title_or_fallback()));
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
