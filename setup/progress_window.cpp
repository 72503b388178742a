// The progress window and its thread. The work thread only stores how far
// it is and posts the bar's new position; the window thread owns every
// window and waits on its messages and on the end of the work at once.
#include "progress_window.h"

#include <commctrl.h>

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "library_function.h"
#include "owners.h"
#include "processes.h"
#include "program_name.h"
#include "resource.h"
#include "string_convert.h"

namespace {

const wchar_t kWindowClass[] = L"BrackmoorSetupProgress";
constexpr UINT kBarRange = 1000;  // fine enough for a bar of a few hundred pixels
// The layout at 96 DPI (100 %), scaled to the window's DPI: the text of two
// lines of the message font at the top, under it the bar and Cancel on one
// row, the same margin on every side.
constexpr int kClientWidth = 360, kMargin = 16, kTextHeight = 36, kGap = 12, kRowHeight = 24, kBarHeight = 18,
              kButtonWidth = 88, kButtonGap = 12;
constexpr int kClientHeight = kMargin + kTextHeight + kGap + kRowHeight + kMargin;
constexpr UINT kBaseDpi = 96;
const DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_BORDER, kExStyle = WS_EX_DLGMODALFRAME;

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
    f.dpi_for_window = library_function<decltype(f.dpi_for_window)>(user32, "GetDpiForWindow");
    f.parameters_for_dpi = library_function<decltype(f.parameters_for_dpi)>(user32, "SystemParametersInfoForDpi");
    f.adjust_for_dpi = library_function<decltype(f.adjust_for_dpi)>(user32, "AdjustWindowRectExForDpi");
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
    ProgressWindow* progress = nullptr;
    HWND window = nullptr, text = nullptr, bar = nullptr, button = nullptr;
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
        SendMessageW(layout->button, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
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
    const int row = scaled(kMargin + kTextHeight + kGap, dpi), button = scaled(kButtonWidth, dpi);
    MoveWindow(layout->text, margin, margin, inner, scaled(kTextHeight, dpi), TRUE);
    MoveWindow(layout->bar, margin, row + scaled((kRowHeight - kBarHeight) / 2, dpi),
               inner - button - scaled(kButtonGap, dpi), scaled(kBarHeight, dpi), TRUE);
    MoveWindow(layout->button, margin + inner - button, row, button, scaled(kRowHeight, dpi), TRUE);
}

// Cancel, the close box or Esc: the work stops at its next piece and ends
// the window; a second press finds the button disabled and changes nothing.
void cancel(Layout* layout)
{
    if (layout == nullptr)
        return;
    layout->progress->cancelled.store(true);
    EnableWindow(layout->button, FALSE);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    Layout* layout = reinterpret_cast<Layout*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_CLOSE || (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL)) {
        cancel(layout);
        return 0;
    }
    // Moved to a monitor of another DPI, or the user changed its scale.
    if (message == WM_DPICHANGED) {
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
    // From here a close or Cancel, sent or posted, reaches the work.
    SetWindowLongPtrW(layout->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(layout));
    // Loaded in the user's language, as far as the table has it.
    wchar_t text[256] = {}, cancel_label[64] = {};
    LoadStringW(instance, IDS_PROGRESS_TEXT, text, 256);
    LoadStringW(instance, IDS_PROGRESS_CANCEL, cancel_label, 64);
    layout->text = CreateWindowExW(0, L"STATIC", text, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 0, 0,
                                   layout->window, nullptr, instance, nullptr);
    layout->bar = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, layout->window,
                                  nullptr, instance, nullptr);
    layout->button = CreateWindowExW(0, L"BUTTON", cancel_label, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                     0, 0, 0, 0, layout->window, reinterpret_cast<HMENU>(IDCANCEL), instance,
                                     nullptr);
    if (layout->text == nullptr || layout->bar == nullptr || layout->button == nullptr) {
        DestroyWindow(layout->window);
        layout->window = nullptr;
        return false;
    }
    SendMessageW(layout->bar, PBM_SETRANGE32, 0, kBarRange);
    UINT dpi = layout->dpi_functions.dpi_for_window != nullptr ? layout->dpi_functions.dpi_for_window(layout->window)
                                                               : system_dpi();
    lay_out(layout, dpi != 0 ? dpi : system_dpi(), nullptr);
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
    auto init_common_controls =
        comctl32 ? library_function<InitFunction>(comctl32.get(), "InitCommonControlsEx") : nullptr;
    if (init_common_controls == nullptr)
        return 0;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    init_common_controls(&controls);
    Layout layout;
    layout.progress = progress;
    layout.dpi_functions = dpi_functions();
    if (create_window(progress->title.get(), &layout)) {
        HWND bar = layout.bar;
        ShowWindow(layout.window, SW_SHOWNORMAL);
        UpdateWindow(layout.window);
        SetFocus(layout.button);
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
                // Esc and Enter on Cancel, as in a dialog box.
                if (IsDialogMessageW(layout.window, &message))
                    continue;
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

// One entry of a version block: its size, its value's size, its type (1:
// text), then its key, its value and its children, each on a 32-bit
// boundary from the block's start.
struct VersionEntry {
    WORD length, value_length, type;
    wchar_t key[1];
};

const BYTE* aligned(const BYTE* start, const BYTE* at)
{
    return start + ((at - start + 3) & ~static_cast<ptrdiff_t>(3));
}

// Where the value of `entry` starts, within `block` up to `end`; null when
// its key runs past the end.
const BYTE* value_of(const BYTE* block, const VersionEntry* entry, const BYTE* end)
{
    const wchar_t* key = entry->key;
    size_t room = static_cast<size_t>(end - reinterpret_cast<const BYTE*>(key)) / sizeof(wchar_t);
    size_t length = wcsnlen(key, room);
    return length < room ? aligned(block, reinterpret_cast<const BYTE*>(key + length + 1)) : nullptr;
}

// The child of `entry` whose key is `key` (null: the first child), within
// `block` up to `end`; null when there is none.
const VersionEntry* version_child(const BYTE* block, const VersionEntry* entry, const BYTE* end, const wchar_t* key)
{
    const BYTE* start = reinterpret_cast<const BYTE*>(entry);
    if (entry->length < sizeof(VersionEntry) || entry->length > end - start)
        return nullptr;
    end = start + entry->length;
    const BYTE* at = value_of(block, entry, end);
    if (at == nullptr)
        return nullptr;
    size_t value_size = entry->type == 1 ? entry->value_length * sizeof(wchar_t) : entry->value_length;
    if (value_size > static_cast<size_t>(end - at))
        return nullptr;
    for (at = aligned(block, at + value_size); end - at >= static_cast<ptrdiff_t>(sizeof(VersionEntry));) {
        const VersionEntry* child = reinterpret_cast<const VersionEntry*>(at);
        if (child->length < sizeof(VersionEntry) || child->length > end - at)
            return nullptr;
        const BYTE* child_value = value_of(block, child, at + child->length);
        if (child_value == nullptr)
            return nullptr;
        if (key == nullptr || wcscmp(child->key, key) == 0)
            return child;
        at = aligned(block, at + child->length);
    }
    return nullptr;
}

// The file description of the program's version block, read from its
// resource (version.dll is no Known DLL, so it is not loaded from beside
// the program); a new string, or null when there is none.
wchar_t* file_description()
{
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
    HGLOBAL loaded = resource != nullptr ? LoadResource(nullptr, resource) : nullptr;
    const BYTE* block = loaded != nullptr ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    if (block == nullptr)
        return nullptr;
    const BYTE* end = block + SizeofResource(nullptr, resource);
    const VersionEntry* root = reinterpret_cast<const VersionEntry*>(block);
    if (end - block < static_cast<ptrdiff_t>(sizeof(VersionEntry)))
        return nullptr;
    // The first table of strings: the block carries one language.
    const VersionEntry* strings = version_child(block, root, end, L"StringFileInfo");
    const VersionEntry* table = strings != nullptr ? version_child(block, strings, end, nullptr) : nullptr;
    const VersionEntry* entry = table != nullptr ? version_child(block, table, end, L"FileDescription") : nullptr;
    if (entry == nullptr || entry->type != 1)
        return nullptr;
    const BYTE* entry_end = reinterpret_cast<const BYTE*>(entry) + entry->length;
    const BYTE* value_start = value_of(block, entry, entry_end);
    if (value_start == nullptr || value_start > entry_end)
        return nullptr;
    const wchar_t* value = reinterpret_cast<const wchar_t*>(value_start);
    size_t length = wcsnlen(value, static_cast<size_t>(entry_end - reinterpret_cast<const BYTE*>(value)) / sizeof(wchar_t));
    if (length == 0)
        return nullptr;
    wchar_t* copy = static_cast<wchar_t*>(malloc((length + 1) * sizeof(wchar_t)));
    if (copy == nullptr)
        return nullptr;
    memcpy(copy, value, length * sizeof(wchar_t));
    copy[length] = L'\0';
    return copy;
}

}  // namespace

ProgressWindow::~ProgressWindow() { progress_window_close(this); }

void progress_window_open(ProgressWindow* window, DWORD total, DWORD delay_ms)
{
    window->total = total;
    window->delay = delay_ms;
    // Null when the version block has no description: the program's title then.
    window->title.reset(file_description());
    if (!window->title)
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
