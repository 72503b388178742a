// msgbox-driver: finds the message box that a process or one of its
// descendants shows, reports it, and presses one of its buttons.
//
//   msgbox-driver --pid PID [--timeout MS] [--press ok|yes|no|cancel|none|answer]
//   msgbox-driver --image NAME ...   processes whose executable is NAME
//                                    (case-insensitive), for scripts that
//                                    start programs through `wine`
// --press answer presses OK, else No, else Cancel, else the first button:
// the answer that lets a program end, for scripts that run unattended.
//   msgbox-driver --progress (--pid PID | --image NAME) [--timeout MS]
//                [--press none|cancel|close|escape|twice|early]
//                                    reads a window with a progress bar
//                                    instead (setup's unpacking window), and
//                                    cancels it: its Cancel button clicked,
//                                    its close box, Esc on the button, the
//                                    button clicked twice, or (early) a close
//                                    posted as soon as the window exists,
//                                    before it is laid out and shown
//
// Output, one field a line, values escaped (\\ \n \r \t \xNN) and in UTF-8:
//   pid=<process that shows the box>
//   caption=<caption>
//   text=<text>
//   icon=error|warning|question|information|none|unknown
//   buttons=<names left to right, comma-separated: OK, Cancel, Yes, No, ...>
//   window=<left>,<top>,<width>,<height>   the box with its frame, in screen
//                             pixels (scripts cut screenshots with it)
//   pressed=<name>            (only when a button was pressed)
// With --progress: pid, caption, text (its first static control), window,
//   progress=<position>/<upper limit of the bar>, client=<width>,<height>,
//   text_font_height=<pixels from the top to the bottom of the drawn text>,
//   button=<the Cancel button's text> and, once the window has gone after
//   a press, pressed=<what was pressed>
// Exit code: 0 box found (and pressed), 2 no box within the time, 3 the box
// has no such button, 1 bad usage or a failure of the driver itself.
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include "report_rows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kTextControlId = 0xFFFF;  // the static control with the box's text

struct ButtonName {
    int id;
    const char* name;
};
constexpr ButtonName kButtons[] = {
    {IDOK, "OK"},         {IDCANCEL, "Cancel"}, {IDABORT, "Abort"},       {IDRETRY, "Retry"},
    {IDIGNORE, "Ignore"}, {IDYES, "Yes"},       {IDNO, "No"},             {IDTRYAGAIN, "TryAgain"},
    {IDCONTINUE, "Continue"}, {IDHELP, "Help"},
};

const char* button_name(int id)
{
    for (const ButtonName& b : kButtons)
        if (b.id == id)
            return b.name;
    return nullptr;
}

int button_id(const char* name)
{
    for (const ButtonName& b : kButtons)
        if (_stricmp(b.name, name) == 0)
            return b.id;
    return 0;
}

// The process `root` (or every process of executable `image`) and all their
// descendants, as the system lists them now.
std::set<DWORD> process_tree(DWORD root, const wchar_t* image)
{
    std::set<DWORD> tree;
    if (root != 0)
        tree.insert(root);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return tree;
    std::vector<PROCESSENTRY32W> all;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry))
        all.push_back(entry);
    CloseHandle(snapshot);
    if (image != nullptr)
        for (const PROCESSENTRY32W& p : all)
            if (_wcsicmp(p.szExeFile, image) == 0)
                tree.insert(p.th32ProcessID);
    for (bool grown = true; grown;) {
        grown = false;
        for (const PROCESSENTRY32W& p : all)
            if (tree.count(p.th32ParentProcessID) && p.th32ProcessID != 0 && tree.insert(p.th32ProcessID).second)
                grown = true;
    }
    return tree;
}

struct Search {
    std::set<DWORD> pids;
    bool progress = false;  // a window with a progress bar, not a box
    bool early = false;     // setup's unpacking window by its class, shown or not
    HWND found = nullptr;
    DWORD owner = 0;
};

BOOL CALLBACK find_box(HWND window, LPARAM param)
{
    Search* search = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (!search->pids.count(pid))
        return TRUE;
    if (search->early) {
        wchar_t cls[64] = {};
        GetClassNameW(window, cls, 64);
        if (wcscmp(cls, L"BrackmoorSetupProgress") != 0)
            return TRUE;
    } else if (!IsWindowVisible(window)) {
        return TRUE;
    } else if (search->progress) {
        if (FindWindowExW(window, nullptr, PROGRESS_CLASSW, nullptr) == nullptr)
            return TRUE;
    } else {
        wchar_t cls[32] = {};
        GetClassNameW(window, cls, 32);
        if (wcscmp(cls, L"#32770") != 0 || GetDlgItem(window, kTextControlId) == nullptr)
            return TRUE;
    }
    search->found = window;
    search->owner = pid;
    return FALSE;
}

// Text of a window of another process, through the marshalled WM_GETTEXT.
std::wstring window_text(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length))
        return {};
    std::vector<wchar_t> buffer(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                             SMTO_ABORTIFHUNG, 2000, &copied))
        return {};
    return std::wstring(buffer.data(), copied);
}

struct Child {
    HWND window;
    int id;
    RECT rect;
};

BOOL CALLBACK collect_child(HWND window, LPARAM param)
{
    auto* children = reinterpret_cast<std::vector<Child>*>(param);
    RECT rect{};
    GetWindowRect(window, &rect);
    children->push_back({window, GetDlgCtrlID(window), rect});
    return TRUE;
}

bool has_class(HWND window, const wchar_t* name)
{
    wchar_t cls[32] = {};
    GetClassNameW(window, cls, 32);
    return _wcsicmp(cls, name) == 0;
}

// A 32-bit top-down bitmap selected into a memory DC, released on every path.
class Bitmap32 {
public:
    Bitmap32(int width, int height) : count_(static_cast<size_t>(width) * height)
    {
        screen_ = GetDC(nullptr);
        memory_ = CreateCompatibleDC(screen_);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        bitmap_ = CreateDIBSection(screen_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        old_ = SelectObject(memory_, bitmap_);
    }
    ~Bitmap32()
    {
        SelectObject(memory_, old_);
        DeleteObject(bitmap_);
        DeleteDC(memory_);
        ReleaseDC(nullptr, screen_);
    }
    Bitmap32(const Bitmap32&) = delete;
    Bitmap32& operator=(const Bitmap32&) = delete;

    HDC screen() const { return screen_; }
    HDC dc() const { return memory_; }
    DWORD* pixels() const { return static_cast<DWORD*>(bits_); }
    std::vector<DWORD> copy() const
    {
        GdiFlush();
        return std::vector<DWORD>(pixels(), pixels() + count_);
    }

private:
    size_t count_;
    HDC screen_ = nullptr;
    HDC memory_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void* bits_ = nullptr;
};

// 32-bit pixels of a screen rectangle.
std::vector<DWORD> capture_screen(const RECT& rect)
{
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    Bitmap32 bitmap(w, h);
    BitBlt(bitmap.dc(), 0, 0, w, h, bitmap.screen(), rect.left, rect.top, SRCCOPY);
    return bitmap.copy();
}

// `icon` drawn on a plain `background`.
std::vector<DWORD> render_icon(HICON icon, int w, int h, DWORD background)
{
    Bitmap32 bitmap(w, h);
    std::fill(bitmap.pixels(), bitmap.pixels() + static_cast<size_t>(w) * h, background);
    GdiFlush();
    DrawIconEx(bitmap.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    return bitmap.copy();
}

size_t differences(const std::vector<DWORD>& a, const std::vector<DWORD>& b)
{
    size_t count = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        DWORD x = a[i], y = b[i];
        for (int shift = 0; shift < 24; shift += 8) {
            int d = static_cast<int>((x >> shift) & 0xFF) - static_cast<int>((y >> shift) & 0xFF);
            if (d > 16 || d < -16) {
                ++count;
                break;
            }
        }
    }
    return count;
}

// Icons cannot be compared by handle across processes: compare what the
// box's icon control shows on screen with each standard icon drawn on the
// same background. "blank" while the control holds an icon that is not on
// the screen yet.
std::string identify_icon(const std::vector<Child>& children)
{
    const Child* icon = nullptr;
    for (const Child& c : children)
        if (has_class(c.window, L"Static") && IsWindowVisible(c.window) &&
            (GetWindowLongW(c.window, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            icon = &c;
    // A box without an icon may keep its icon control, holding no icon.
    DWORD_PTR handle = 0;
    if (icon == nullptr ||
        (SendMessageTimeoutW(icon->window, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 2000, &handle) && handle == 0))
        return "none";
    int w = icon->rect.right - icon->rect.left, h = icon->rect.bottom - icon->rect.top;
    if (w <= 0 || h <= 0)
        return "none";
    std::vector<DWORD> shown = capture_screen(icon->rect);
    DWORD background = shown[0] & 0xFFFFFF;
    size_t plain = 0;
    for (DWORD p : shown)
        if ((p & 0xFFFFFF) == background)
            ++plain;
    if (plain == shown.size())
        return "blank";

    struct Candidate {
        LPCSTR id;
        const char* name;
    };
    const Candidate candidates[] = {
        {IDI_HAND, "error"}, {IDI_EXCLAMATION, "warning"}, {IDI_QUESTION, "question"}, {IDI_ASTERISK, "information"}};
    std::string best = "unknown";
    size_t best_count = shown.size() / 20 + 1;  // at most 5 % of the pixels may differ
    for (const Candidate& c : candidates) {
        HICON standard = LoadIconA(nullptr, c.id);
        if (standard == nullptr)
            continue;
        size_t count = differences(shown, render_icon(standard, w, h, background));
        if (count < best_count) {
            best_count = count;
            best = c.name;
        }
    }
    return best;
}

int usage()
{
    fprintf(stderr, "usage: msgbox-driver [--progress] (--pid PID | --image NAME) [--timeout MS] [--press ok|yes|no|cancel|none|answer|close|escape|twice|early]\n");
    return 1;
}

// A number a window of another process answers, or -1.
long long window_number(HWND window, UINT message, WPARAM wparam)
{
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, message, wparam, 0, SMTO_ABORTIFHUNG, 2000, &result))
        return -1;
    return static_cast<long long>(static_cast<LONG>(result));
}

// The height in pixels of what is drawn of a control's text, read off the
// screen: from the top of its highest letter to the bottom of its lowest,
// which grows with the font the control draws with. -1 when it cannot be read.
long text_ink_height(HWND control)
{
    RECT box{};
    if (!GetWindowRect(control, &box) || box.right <= box.left || box.bottom <= box.top)
        return -1;
    HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return -1;
    COLORREF background = GetPixel(screen, box.left, box.top);
    long top = -1, bottom = -1;
    for (long y = box.top; y < box.bottom; ++y)
        for (long x = box.left; x < box.right; ++x)
            if (GetPixel(screen, x, y) != background) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    ReleaseDC(nullptr, screen);
    return top < 0 ? -1 : bottom - top + 1;
}

// How long a window of another process may take to paint what it shows:
// its picture is read off the screen until it is there, for at most this
// many milliseconds (a loaded machine paints late).
constexpr ULONGLONG kPaintBound = 10000;

// The box's icon once it is painted: "error", "warning", "question",
// "information", "none" (a box without one), or "unknown".
std::string painted_icon(const std::vector<Child>& children)
{
    std::string icon = identify_icon(children);
    ULONGLONG end = GetTickCount64() + kPaintBound;
    while ((icon == "blank" || icon == "unknown") && GetTickCount64() < end) {
        Sleep(50);
        icon = identify_icon(children);
    }
    return icon == "blank" ? "none" : icon;
}

// The height of the text's ink once the control shows it; -1 without ink.
long painted_ink_height(HWND control)
{
    long height = text_ink_height(control);
    ULONGLONG end = GetTickCount64() + kPaintBound;
    while (height < 0 && GetTickCount64() < end) {
        Sleep(50);
        height = text_ink_height(control);
    }
    return height;
}

// The rows of a progress window: its caption, text and the bar's position.
int report_progress_window(const Search& search)
{
    HWND window = search.found;
    HWND bar = FindWindowExW(window, nullptr, PROGRESS_CLASSW, nullptr);
    HWND text = FindWindowExW(window, nullptr, L"Static", nullptr);
    printf("pid=%lu\n", search.owner);
    printf("caption=%s\n", escape_row_value(utf8_of_wide(window_text(window).c_str())).c_str());
    printf("text=%s\n",
           text != nullptr ? escape_row_value(utf8_of_wide(window_text(text).c_str())).c_str() : "");
    printf("progress=%lld/%lld\n", window_number(bar, PBM_GETPOS, 0), window_number(bar, PBM_GETRANGE, FALSE));
    RECT frame{};
    GetWindowRect(window, &frame);
    printf("window=%ld,%ld,%ld,%ld\n", frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
    RECT client{};
    GetClientRect(window, &client);
    printf("client=%ld,%ld\n", client.right, client.bottom);
    UpdateWindow(window);
    printf("text_font_height=%ld\n", text != nullptr ? painted_ink_height(text) : -1L);
    HWND button = FindWindowExW(window, nullptr, L"Button", nullptr);
    printf("button=%s\n", button != nullptr ? escape_row_value(utf8_of_wide(window_text(button).c_str())).c_str() : "");
    return 0;
}

// Cancels the unpacking window as `press` says, and waits for it to go.
int press_progress_window(HWND window, const char* press)
{
    HWND button = FindWindowExW(window, nullptr, L"Button", nullptr);
    if (strcmp(press, "early") == 0 || strcmp(press, "close") == 0) {
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (button == nullptr) {
        fprintf(stderr, "msgbox-driver: the window has no button\n");
        return 3;
    } else if (strcmp(press, "escape") == 0) {
        PostMessageW(button, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageW(button, WM_KEYUP, VK_ESCAPE, 0);
    } else {
        PostMessageW(button, BM_CLICK, 0, 0);
        if (strcmp(press, "twice") == 0)
            PostMessageW(button, BM_CLICK, 0, 0);
    }
    fflush(stdout);
    for (ULONGLONG end = GetTickCount64() + 10000; IsWindow(window) && GetTickCount64() < end;)
        Sleep(20);
    if (IsWindow(window)) {
        fprintf(stderr, "msgbox-driver: the window did not close after %s\n", press);
        return 1;
    }
    printf("pressed=%s\n", press);
    return 0;
}

// Where to look and what to press, as the command line says.
struct Request {
    DWORD root = 0;
    std::wstring image;  // empty: look below `root`
    DWORD timeout = 30000;
    const char* press = "none";
    bool progress = false;
};

// The command line into `request`; false when it is not one the driver takes.
bool read_request(int argc, char** argv, Request* request)
{
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--progress") == 0)
            request->progress = true;
        else if (strcmp(argv[i], "--pid") == 0 && i + 1 < argc)
            request->root = strtoul(argv[++i], nullptr, 0);
        else if (strcmp(argv[i], "--image") == 0 && i + 1 < argc)
            for (const char* c = argv[++i]; *c; ++c)
                request->image += static_cast<wchar_t>(static_cast<unsigned char>(*c));
        else if (strcmp(argv[i], "--timeout") == 0 && i + 1 < argc)
            request->timeout = strtoul(argv[++i], nullptr, 0);
        else if (strcmp(argv[i], "--press") == 0 && i + 1 < argc)
            request->press = argv[++i];
        else
            return false;
    }
    const char* press = request->press;
    if (request->progress) {
        bool known = strcmp(press, "none") == 0;
        for (const char* name : {"cancel", "close", "escape", "twice", "early"})
            known = known || strcmp(press, name) == 0;
        if (!known)
            return false;
    } else if (_stricmp(press, "answer") != 0 && _stricmp(press, "none") != 0 && button_id(press) == 0) {
        return false;
    }
    return (request->root == 0) != request->image.empty();
}

// Looks for the window `search` describes among the request's processes
// until it shows or the request's time is up; false, said on standard
// error, when none came. No blocking wait exists for a window of another
// process: it looks again every 50 ms.
bool wait_for_window(const Request& request, Search* search)
{
    const wchar_t* image_name = request.image.empty() ? nullptr : request.image.c_str();
    ULONGLONG deadline = GetTickCount64() + request.timeout;
    for (;;) {
        search->pids = process_tree(request.root, image_name);
        EnumWindows(find_box, reinterpret_cast<LPARAM>(search));
        if (search->found != nullptr || GetTickCount64() >= deadline)
            break;
        Sleep(50);
    }
    if (search->found == nullptr) {
        fprintf(stderr, "msgbox-driver: no %s within %lu ms\n", search->progress ? "progress window" : "message box",
                request.timeout);
        return false;
    }
    return true;
}

// The box's visible buttons that have a name, from left to right.
std::vector<const Child*> buttons_left_to_right(const std::vector<Child>& children)
{
    std::vector<const Child*> buttons;
    for (const Child& c : children)
        if (has_class(c.window, L"Button") && IsWindowVisible(c.window) && button_name(c.id) != nullptr)
            buttons.push_back(&c);
    for (size_t i = 1; i < buttons.size(); ++i)
        for (size_t j = i; j > 0 && buttons[j]->rect.left < buttons[j - 1]->rect.left; --j)
            std::swap(buttons[j], buttons[j - 1]);
    return buttons;
}

// The button --press answer presses: OK, else No, else Cancel, else the
// first; 0 for a box without buttons.
int answer_button(const std::vector<const Child*>& buttons)
{
    for (int preferred : {IDOK, IDNO, IDCANCEL})
        for (const Child* b : buttons)
            if (b->id == preferred)
                return preferred;
    return buttons.empty() ? 0 : buttons.front()->id;
}

// Presses `button` (id `press_id`) of `box` and waits for the box to go:
// 0 once it has, 1 when it stays.
int press_box_button(HWND box, const Child* button, int press_id)
{
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(press_id, BN_CLICKED), reinterpret_cast<LPARAM>(button->window));
    for (ULONGLONG end = GetTickCount64() + 5000; IsWindow(box) && GetTickCount64() < end;)
        Sleep(20);
    if (IsWindow(box)) {
        fprintf(stderr, "msgbox-driver: the box did not close after %s\n", button_name(press_id));
        return 1;
    }
    printf("pressed=%s\n", button_name(press_id));
    return 0;
}

// A message box: waits for it, reports it and presses the button the
// request names (none, a button by name, or the answer).
int drive_box(const Request& request)
{
    bool answer = _stricmp(request.press, "answer") == 0;
    int press_id = answer || _stricmp(request.press, "none") == 0 ? 0 : button_id(request.press);
    Search search;
    if (!wait_for_window(request, &search))
        return 2;
    HWND box = search.found;
    UpdateWindow(box);

    std::vector<Child> children;
    EnumChildWindows(box, collect_child, reinterpret_cast<LPARAM>(&children));
    std::vector<const Child*> buttons = buttons_left_to_right(children);
    if (answer)
        press_id = answer_button(buttons);
    std::string names;
    const Child* target = nullptr;
    for (const Child* b : buttons) {
        if (!names.empty())
            names += ',';
        names += button_name(b->id);
        if (b->id == press_id)
            target = b;
    }
    printf("pid=%lu\n", search.owner);
    printf("caption=%s\n", escape_row_value(utf8_of_wide(window_text(box).c_str())).c_str());
    printf("text=%s\n", escape_row_value(utf8_of_wide(window_text(GetDlgItem(box, kTextControlId)).c_str())).c_str());
    printf("icon=%s\n", painted_icon(children).c_str());
    printf("buttons=%s\n", names.c_str());
    RECT frame{};
    GetWindowRect(box, &frame);
    printf("window=%ld,%ld,%ld,%ld\n", frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
    fflush(stdout);
    if (press_id == 0)
        return 0;
    if (target == nullptr) {
        fprintf(stderr, "msgbox-driver: the box has no %s button\n", request.press);
        return 3;
    }
    return press_box_button(box, target, press_id);
}

// --progress: waits for the window with a progress bar, reports it and
// cancels it as the request says (or not, with none).
int drive_progress_window(const Request& request)
{
    Search search;
    search.progress = true;
    if (!wait_for_window(request, &search))
        return 2;
    int code = report_progress_window(search);
    return code == 0 && strcmp(request.press, "none") != 0 ? press_progress_window(search.found, request.press)
                                                            : code;
}

// --progress --press early: closes setup's unpacking window as soon as it
// exists, before it is laid out and shown, and reports only the press.
int close_progress_window_early(const Request& request)
{
    Search search;
    search.progress = true;
    search.early = true;
    if (!wait_for_window(request, &search))
        return 2;
    return press_progress_window(search.found, request.press);
}

}  // namespace

int main(int argc, char** argv)
{
    Request request;
    if (!read_request(argc, argv, &request))
        return usage();
    if (!request.progress)
        return drive_box(request);
    if (strcmp(request.press, "early") == 0)
        return close_progress_window_early(request);
    return drive_progress_window(request);
}
