/*
 * Starts programs for tests, drives their windows and looks after the files they need. run_program
 * ties the process part together: RunningProgram::start builds the environment and puts the
 * program into a job, answer_message_box has msgbox-driver.exe report on a box and press a button,
 * and wait fetches the exit code. The driver's report comes back through a pipe as "key=value"
 * rows, which parse_rows also reads from files. A RunningProgram ends its whole job in kill, which
 * start and the destructor both call, so an object holds at most one program at a time.
 */
#include "programs.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "process_list.h"

std::wstring test_directory()
{
    wchar_t path[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    std::wstring full(path, n);
    size_t slash = full.find_last_of(L"\\/");
    // The folder comes back without a trailing backslash, so callers put their own before a file
    // name.
    return slash == std::wstring::npos ? L"." : full.substr(0, slash);
}

std::wstring quote_argument(const std::wstring& argument)
{
    // An argument without blanks or quotes passes as it is, backslashes included. An empty one
    // must still become "", or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    // Backslashes are held back as a count until the next character shows whether they stand
    // before a quote. For a"b the quote is met with a count of 0, so one backslash goes before it;
    // for a\"b the count is 1 and three are written.
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: double them there.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

namespace {

// Windows treats variable names without regard to case. With this order a run that sets "Path"
// replaces the value of an inherited "PATH" instead of adding a second variable, and the block
// comes out sorted by name.
struct NoCase {
    bool operator()(const std::wstring& a, const std::wstring& b) const { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
};

// This process's environment with the run's changes, as a sorted block.
std::wstring environment_block(const ProgramRun& run)
{
    std::map<std::wstring, std::wstring, NoCase> vars;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* p = strings; p && *p; p += wcslen(p) + 1) {
        // Searching from the second character splits "=C:=C:\work" into the name "=C:" and the
        // value "C:\work". The loop has checked that *p is not the terminator, so p + 1 is still
        // inside the block.
        const wchar_t* eq = wcschr(p + 1, L'=');  // names like "=C:" begin with '='
        if (eq != nullptr)
            vars[std::wstring(p, eq)] = eq + 1;
    }
    if (strings)
        FreeEnvironmentStringsW(strings);
    // Removal comes before setting, so a name in both lists ends up set.
    for (const std::wstring& name : run.unset_environment)
        vars.erase(name);
    for (const auto& [name, value] : run.set_environment)
        vars[name] = value;
    std::wstring block;
    for (const auto& [name, value] : vars) {
        block += name + L"=" + value;
        block += L'\0';
    }
    // Every entry ends with its own null; this further one ends the block.
    block += L'\0';
    return block;
}

// Undoes the escapes in a row's value: \n, \r, \t and \x with two hex digits, so \x41 gives "A".
// Any other escaped character stands for itself, which turns a double backslash into one. A
// backslash at the very end is kept, and a cut-off \x4 comes out as "x4".
std::string unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char c = text[++i];
        if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else if (c == 't')
            out += '\t';
        else if (c == 'x' && i + 2 < text.size()) {
            out += static_cast<char>(strtoul(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

// The rows "key=value" of a test tool's report, values unescaped.
std::vector<std::pair<std::string, std::string>> parse_rows(const std::string& text)
{
    // Rows are split before their values are unescaped, so a line break escaped inside a value
    // can't cut its row in two. Order and repeated keys are kept.
    std::vector<std::pair<std::string, std::string>> rows;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string row = text.substr(start, end - start);
        start = end + 1;
        if (!row.empty() && row.back() == '\r')
            row.pop_back();
        // The first '=' divides the row, so a value may contain more of them. A row without one is
        // dropped.
        size_t eq = row.find('=');
        if (eq != std::string::npos)
            rows.emplace_back(row.substr(0, eq), unescape(row.substr(eq + 1)));
    }
    return rows;
}

}  // namespace

namespace {

// CreateProcessW on a copy of `command_line`, which it may write into.
BOOL start_process(const wchar_t* application, std::wstring command_line, BOOL inherit, DWORD flags,
                   void* environment, const wchar_t* directory, STARTUPINFOW* startup, PROCESS_INFORMATION* info)
{
    return CreateProcessW(application, &command_line[0], nullptr, nullptr, inherit, flags, environment, directory,
                          startup, info);
}

// Under Wine the desktop process starts with the first program that uses
// the desktop and ends a moment after the last one ends; a program that
// opens a window in that moment was seen, on a loaded machine, not to show
// it at all. The test program holds the desktop from its first start on,
// so that every program it starts finds it up and staying. The first
// window on a new desktop has been missed by a watcher too: the test
// program shows one of its own first.
void hold_desktop()
{
    // The static's initializer runs on the first call only; later starts pass straight through.
    static const bool held = [] {
        if (GetDesktopWindow() == nullptr)
            return false;
        // One pixel in size, a tool window and shown without activation, so it takes neither the
        // focus nor a place in the taskbar.
        HWND first = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                     nullptr, nullptr);
        if (first != nullptr) {
            ShowWindow(first, SW_SHOWNOACTIVATE);
            UpdateWindow(first);
            DestroyWindow(first);
        }
        return true;
    }();
    (void)held;
}

}  // namespace

DWORD RunningProgram::start(const ProgramRun& run)
{
    hold_desktop();
    // An object used again first ends the tree of its previous run.
    kill();
    job_.reset(CreateJobObjectW(nullptr, nullptr));
    if (!job_)
        return GetLastError();
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Closing the job's last handle ends everything in it. That holds even if the test program
    // itself dies, since the system then closes its handles.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
        return GetLastError();

    std::wstring environment = environment_block(run);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
    // Suspended, so that the program can't start a child before it is in the job; such a child
    // would be outside it and outlive the test. The Unicode flag is needed because the environment
    // block is made of wide characters.
    DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT;
    // The handles the run names, and only they, by the attribute list.
    std::vector<char> attributes;
    if (!run.inherited.empty()) {
        SIZE_T size = 0;
        // This first call is expected to fail: it only reports the size the list needs.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributes.resize(size);
        startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
        if (!InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size))
            return GetLastError();
        // The list keeps a pointer to run.inherited's data rather than a copy, so the vector must
        // stay unchanged until the process has been created.
        if (!UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                       const_cast<HANDLE*>(run.inherited.data()),
                                       run.inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
            DWORD error = GetLastError();
            DeleteProcThreadAttributeList(startup.lpAttributeList);
            return error;
        }
        // The larger size and the flag belong together: they tell CreateProcessW that the
        // attribute list follows the plain structure.
        startup.StartupInfo.cb = sizeof startup;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION info{};
    BOOL started = start_process(run.application.empty() ? nullptr : run.application.c_str(), run.command_line,
                                 !run.inherited.empty(), flags, &environment[0],
                                 run.working_directory.empty() ? nullptr : run.working_directory.c_str(),
                                 &startup.StartupInfo, &info);
    // The error is taken before the list is deleted, as a later call may overwrite the thread's
    // last error.
    DWORD error = started ? 0 : GetLastError();
    if (startup.lpAttributeList != nullptr)
        DeleteProcThreadAttributeList(startup.lpAttributeList);
    if (!started)
        return error;
    process_.reset(info.hProcess);
    unique_handle thread(info.hThread);
    pid_ = info.dwProcessId;
    // The process is still suspended here. If it can't join the job, ending the job would not
    // reach it, so it is terminated directly.
    if (!AssignProcessToJobObject(job_.get(), info.hProcess)) {
        DWORD error = GetLastError();
        TerminateProcess(info.hProcess, 1);
        return error;
    }
    ResumeThread(thread.get());
    return 0;
}

bool RunningProgram::wait(DWORD timeout_ms, DWORD* exit_code)
{
    // False without a started program, or after forget_process(). A timeout of 0 just asks whether
    // the program has ended; while it runs, *exit_code is left untouched.
    if (!process_ || WaitForSingleObject(process_.get(), timeout_ms) != WAIT_OBJECT_0)
        return false;
    return GetExitCodeProcess(process_.get(), exit_code) != 0;
}

// Ends the job first and then waits up to 5 seconds for the program, because termination is only
// begun when TerminateJobObject returns. After forget_process() there is no process to wait for,
// but the job still ends the descendants. A second call finds nothing to do.
void RunningProgram::kill()
{
    if (job_)
        TerminateJobObject(job_.get(), 1);
    if (process_)
        WaitForSingleObject(process_.get(), 5000);
    process_.reset();
    job_.reset();
    pid_ = 0;
}

namespace {

DWORD WINAPI end_at_once(LPVOID)
{
    return 0;
}

// The id of a thread that has come and gone (0 if none could be made).
DWORD passing_thread_id()
{
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, end_at_once, nullptr, 0, &id);
    if (thread == nullptr)
        return 0;
    // The id is given up only when the thread has ended and its last handle is closed, so both
    // happen before the id is returned.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return id;
}

}  // namespace

// Finds which id comes just before the wanted one, turns the pool until that one has passed, and
// starts the program at once. With ids 8, 12 and 16 going round and 12 wanted, the first loop
// notes 8 as `before`; the second stops when 8 comes up again, so that 12 is next.
DWORD start_with_reused_id(DWORD id, const ProgramRun& run, RunningProgram* program)
{
    constexpr int kTurns = 20000;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // One turn of the pool: `id` comes out, goes back at its end, and
        // the id just before it tells when it is next the next time round.
        DWORD before = 0, previous = 0;
        for (int n = 0; n < kTurns && before == 0; ++n) {
            DWORD got = passing_thread_id();
            // If the wanted id comes up first of all, its predecessor isn't known yet, and the
            // loop goes on for another round. The same holds after a thread that could not be
            // made, which gives 0.
            if (got == id && previous != 0)
                before = previous;
            previous = got;
        }
        if (before == 0)
            return ERROR_NOT_FOUND;
        int n = 0;
        while (n < kTurns && passing_thread_id() != before)
            ++n;
        // The loop leaves n below kTurns when it met `before`; reaching kTurns means the id did
        // not come round again.
        if (n == kTurns)
            return ERROR_NOT_FOUND;
        if (DWORD error = program->start(run))
            return error;
        if (program->pid() == id)
            return 0;
        program->kill();  // something else took the id first: once more
    }
    return ERROR_NOT_FOUND;
}

namespace {

// Runs msgbox-driver.exe with `arguments` and a bound of `timeout_ms`;
// gives its exit code (-1 when it could not be run) and its output.
int run_driver(const std::wstring& arguments, DWORD timeout_ms, std::string* output)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    unique_handle read_end, write_end;
    if (!CreatePipe(read_end.put(), write_end.put(), &inherit, 0)) {
        fprintf(stderr, "msgbox-driver: no pipe for its output: error %lu\n", GetLastError());
        return -1;
    }
    // The driver is started with handle inheritance on, so the reading end is taken out of it;
    // only the writing end is meant for the driver.
    SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);

    std::wstring driver = test_directory() + L"\\msgbox-driver.exe";
    // `arguments` goes in as it is, so callers must quote anything that contains blanks.
    std::wstring line = quote_argument(driver) + L" " + arguments + L" --timeout " + std::to_wstring(timeout_ms);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end.get();
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (!start_process(driver.c_str(), line, TRUE, 0, nullptr, nullptr, &startup, &info)) {
        fprintf(stderr, "msgbox-driver: not started: error %lu\n", GetLastError());
        return -1;
    }
    unique_handle process(info.hProcess), thread(info.hThread);
    // This process must give up its own writing end. While it stays open, the pipe never reports
    // its end and the read loop below would not finish.
    write_end.reset();

    char buffer[4096];
    DWORD got = 0;
    // The output is drained before the wait for the exit: a driver that filled the pipe's buffer
    // would block in its write and never end.
    while (ReadFile(read_end.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        output->append(buffer, got);
    // The driver keeps `timeout_ms` itself; the 15 seconds on top let it report its own result,
    // such as 2 for no box, before it is ended here.
    if (WaitForSingleObject(process.get(), timeout_ms + 15000) != WAIT_OBJECT_0) {
        fprintf(stderr, "msgbox-driver: did not end within its timeout and 15 s\n");
        TerminateProcess(process.get(), 1);
        return -1;
    }
    DWORD code = 1;
    GetExitCodeProcess(process.get(), &code);
    return static_cast<int>(code);
}

// "left,top,width,height" as a rectangle.
RECT window_rectangle(const std::string& value)
{
    long left = 0, top = 0, width = 0, height = 0;
    // "10,20,300,200" gives the corners 10,20 and 310,220. Fewer than four numbers give an empty
    // rectangle.
    if (sscanf(value.c_str(), "%ld,%ld,%ld,%ld", &left, &top, &width, &height) != 4)
        return RECT{};
    return RECT{left, top, left + width, top + height};
}

}  // namespace

int answer_message_box(DWORD pid, const char* press, DWORD timeout_ms, MessageBoxSeen* seen)
{
    *seen = MessageBoxSeen{};
    wchar_t press_wide[32] = {};
    MultiByteToWideChar(CP_ACP, 0, press, -1, press_wide, 31);
    std::string output;
    int code = run_driver(L"--pid " + std::to_wstring(pid) + L" --press " + press_wide, timeout_ms, &output);
    // A negative code means the driver gave no result. Positive ones still go on to the rows, so
    // that `seen` holds whatever was reported, for instance the buttons when the wanted one is not
    // there.
    if (code < 0)
        return code;

    for (const auto& [key, value] : parse_rows(output)) {
        if (key == "pid")
            seen->pid = strtoul(value.c_str(), nullptr, 10);
        else if (key == "caption")
            seen->caption = value;
        else if (key == "text")
            seen->text = value;
        else if (key == "icon")
            seen->icon = value;
        else if (key == "pressed")
            seen->pressed = value;
        else if (key == "window")
            seen->window = window_rectangle(value);
        else if (key == "buttons")
            for (size_t b = 0; b < value.size();) {
                // Takes "Yes,No" apart: the comma at 3 ends "Yes", the search goes on at 4, finds
                // no comma and takes the end, 6, and b becomes 7, which ends the loop.
                size_t comma = value.find(',', b);
                if (comma == std::string::npos)
                    comma = value.size();
                seen->buttons.push_back(value.substr(b, comma - b));
                b = comma + 1;
            }
    }
    return code;
}

int read_progress_window(DWORD pid, DWORD timeout_ms, ProgressWindowSeen* seen)
{
    // With "none" the driver reads the window and leaves it open.
    return press_progress_window(pid, "none", timeout_ms, seen);
}

int press_progress_window(DWORD pid, const char* press, DWORD timeout_ms, ProgressWindowSeen* seen)
{
    *seen = ProgressWindowSeen{};
    std::string output;
    int code = run_driver(L"--progress --pid " + std::to_wstring(pid) + L" --press " + wide_of(press), timeout_ms,
                          &output);
    // A row that is not in the output leaves its field at the default, so a number still at -1 was
    // not reported. This also holds when the driver could not be run and the output is empty. A
    // "progress" of 40/100 gives position 40 and limit 100.
    for (const auto& [key, value] : parse_rows(output)) {
        if (key == "pid")
            seen->pid = strtoul(value.c_str(), nullptr, 10);
        else if (key == "caption")
            seen->caption = value;
        else if (key == "text")
            seen->text = value;
        else if (key == "window")
            seen->window = window_rectangle(value);
        else if (key == "progress")
            sscanf(value.c_str(), "%ld/%ld", &seen->position, &seen->limit);
        else if (key == "client")
            sscanf(value.c_str(), "%ld,%ld", &seen->client_width, &seen->client_height);
        else if (key == "text_font_height")
            seen->text_font_height = strtol(value.c_str(), nullptr, 10);
        else if (key == "button")
            seen->button = value;
        else if (key == "pressed")
            seen->pressed = value;
    }
    return code;
}

namespace {

// The processes of `root`'s tree by image name, "name (id)" each, for a
// test's message; the tree's ended processes are not in it.
std::string process_tree(DWORD root)
{
    // One snapshot serves both the names and the parent links, so the two agree with each other.
    std::vector<RunningProcess> processes = running_processes();
    std::map<DWORD, std::wstring> names;
    for (const RunningProcess& process : processes)
        names[process.id] = process.name;
    // The list grows while it is walked: each process found is later searched for children of its
    // own. It is walked by index because push_back may move the elements. Processes already in the
    // list are passed over, so parent ids that form a circle, as reused ids can, don't make it
    // endless.
    std::vector<DWORD> tree = {root};
    for (size_t i = 0; i < tree.size(); ++i)
        for (const RunningProcess& process : processes)
            if (process.parent == tree[i] && process.id != root &&
                std::find(tree.begin(), tree.end(), process.id) == tree.end())
                tree.push_back(process.id);
    std::string text;
    // The root may have ended while its children run on. They are still found by their parent id,
    // and the root itself, having no name, is left out.
    for (DWORD process : tree)
        if (names.count(process) != 0)
            text += (text.empty() ? "" : ", ") + utf8_of(names[process]) + " (" + std::to_string(process) + ")";
    return text.empty() ? "no process left" : text;
}

}  // namespace

CompletedRun run_program(const ProgramRun& run, const std::vector<const char*>& answers, DWORD timeout_ms)
{
    CompletedRun result;
    RunningProgram program;
    if (DWORD error = program.start(run)) {
        result.failure = "the program could not be started: error " + std::to_string(error);
        return result;
    }
    // Each box has the whole `timeout_ms` to itself, and so has the exit afterwards: with two
    // answers and 60 seconds a run may take about three minutes. On every return the destructor of
    // `program` ends what is left of the tree.
    for (const char* answer : answers) {
        MessageBoxSeen seen;
        int code = answer_message_box(program.pid(), answer, timeout_ms, &seen);
        if (code != 0) {
            // Whether the program had ended, or ran on without a box, and what ran.
            DWORD exit_code = 0;
            std::string state = program.wait(0, &exit_code) ? "had ended with " + std::to_string(exit_code)
                                                              : "was running, with " + process_tree(program.pid());
            result.failure = "expected message box " + std::to_string(result.boxes.size() + 1) +
                             " did not come (driver exit code " + std::to_string(code) + "); the program " + state;
            return result;
        }
        result.boxes.push_back(seen);
    }
    result.ended = program.wait(timeout_ms, &result.exit_code);
    if (!result.ended) {
        // A program that doesn't end is often waiting in a box the test did not expect. A short
        // look of 500 ms puts that box's text into the failure message; "none" leaves it
        // unpressed.
        MessageBoxSeen extra;
        if (answer_message_box(program.pid(), "none", 500, &extra) == 0)
            result.failure = "the program shows an unexpected message box: \"" + extra.caption + "\": \"" +
                             extra.text + "\"";
        else
            result.failure = "the program did not end within " + std::to_string(timeout_ms) + " ms";
    }
    return result;
}

namespace {

// Empties the folder depth first, because RemoveDirectoryW removes only empty folders. Errors are
// passed over: a file still in use stays, and with it the folders above it.
void remove_tree(const std::wstring& path)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            // Without this the recursion would enter the folder itself again and its parent.
            if (name == L"." || name == L"..")
                continue;
            std::wstring child = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                remove_tree(child);
            else {
                // DeleteFileW refuses a read-only file, so the attributes are reset first.
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(search, &found));
        // An open search holds the folder, so it is closed before the folder is removed.
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

}  // namespace

namespace {

std::wstring temporary_base()
{
    wchar_t base[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, base);
    return base;
}

}  // namespace

TemporaryDirectory::TemporaryDirectory() : TemporaryDirectory(temporary_base()) {}

// CreateDirectoryW fails on a name that exists, so a folder made here is new and belongs to this
// object. With a tick count of 5000 the second try uses at least 5001. If all 1000 tries fail,
// path() is empty and the destructor removes nothing.
TemporaryDirectory::TemporaryDirectory(const std::wstring& base)
{
    std::wstring folder = base.empty() || base.back() == L'\\' ? base : base + L"\\";
    for (unsigned attempt = 0; attempt < 1000 && path_.empty(); ++attempt) {
        std::wstring candidate = folder + L"brackmoor-test-" + std::to_wstring(GetCurrentProcessId()) +
                                 L"-" + std::to_wstring(GetTickCount() + attempt);
        if (CreateDirectoryW(candidate.c_str(), nullptr))
            path_ = candidate;
    }
}

// The prefix is put only before paths with a drive letter, so C:\t becomes \\?\C:\t; others are
// passed on as they are.
TemporaryDirectory::~TemporaryDirectory()
{
    // In the "\\?\" form, so that paths longer than 260 characters inside go too.
    if (!path_.empty())
        remove_tree(path_.size() > 2 && path_[1] == L':' ? L"\\\\?\\" + path_ : path_);
}

std::wstring copy_program(const wchar_t* program, const std::wstring& directory, const std::wstring& name)
{
    std::wstring target = directory + L"\\" + name;
    // FALSE lets the copy replace a file that already has the target name.
    if (!CopyFileW((test_directory() + L"\\" + program).c_str(), target.c_str(), FALSE))
        return {};
    return target;
}

std::vector<std::pair<std::string, std::string>> read_key_values(const std::wstring& path)
{
    std::string text = read_file(path);
    // A file that can't be read gives no rows, and value_of then answers "<missing>" for any key.
    return text == "<missing>" ? std::vector<std::pair<std::string, std::string>>{} : parse_rows(text);
}

// Reads in binary mode, so line ends arrive as they are in the file. An empty file gives an empty
// string, which tells it apart from one that can't be opened.
std::string read_file(const std::wstring& path)
{
    std::string data;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr)
        return "<missing>";
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        data.append(buffer, got);
    fclose(file);
    return data;
}

bool write_file(const std::wstring& path, const std::string& data)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (file == nullptr)
        return false;
    bool ok = fwrite(data.data(), 1, data.size(), file) == data.size();
    // fclose writes out what is still buffered, so a full disk may show only here. It stands first
    // in the condition so that the file is closed even after a short write.
    return fclose(file) == 0 && ok;
}

std::vector<std::wstring> files_in(const std::wstring& directory, const wchar_t* pattern)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((directory + L"\\" + pattern).c_str(), &found);
    // A missing folder and a pattern without matches both give an empty list. Subfolders that
    // match are listed like files.
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::string value_of(const std::vector<std::pair<std::string, std::string>>& rows, const char* key)
{
    // When a key occurs more than once, its first row counts.
    for (const auto& [name, value] : rows)
        if (name == key)
            return value;
    return "<missing>";
}

std::string utf8_of(const std::wstring& text)
{
    // With -1 as the length the count includes the terminator: one two-byte character gives n = 3
    // and a string of 2. The second call writes its null onto the string's own terminator. Text
    // after an embedded null is not converted.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    return out;
}

// Works as utf8_of does, in the other direction; the count is in UTF-16 units, so a character
// outside the basic plane takes two.
std::wstring wide_of(const std::string& utf8)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &out[0], n);
    return out;
}

bool under_wow64()
{
    BOOL wow64 = FALSE;
    // A failed query counts as no.
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

std::wstring linux_path_in_wine(const std::wstring& linux_path)
{
    // Expects an absolute path: /home/a becomes Z:\home\a.
    std::wstring path = L"Z:";
    for (wchar_t c : linux_path)
        path += c == L'/' ? L'\\' : c;
    return path;
}
