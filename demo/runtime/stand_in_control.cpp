// The tests' stand-in control: the report log and the end of the
// application, as the variables of stand_in_runtime.h ask.
#include "stand_in_runtime.h"

namespace {

// The launcher's lock file, and its folder, under LOCALAPPDATA.
void create_lock_file()
{
    std::string local = stand_in_variable("LOCALAPPDATA");
    CreateDirectoryW(stand_in_wide(local + "\\" + kDisplayName).c_str(), nullptr);
    // The handle shares nothing and is closed at once, so an empty file stays behind;
    // CREATE_ALWAYS empties one already there.
    HANDLE lock = CreateFileW(stand_in_wide(local + kLockFileSuffix).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              0, nullptr);
    if (lock != INVALID_HANDLE_VALUE)
        CloseHandle(lock);
}

}  // namespace

void stand_in_log(const std::string& row)
{
    std::string path = stand_in_variable("JVM_LOG");
    if (path.empty())
        return;
    // Append mode keeps earlier rows; binary mode writes the newline as one byte.
    FILE* log = _wfopen(stand_in_wide(path).c_str(), L"ab");
    if (log == nullptr)
        return;
    fprintf(log, "%s\n", row.c_str());
    fclose(log);
}

void end_application_as_told()
{
    std::string crashes = stand_in_variable("JVM_CRASHES");
    if (!crashes.empty()) {
        // A missing file or one without a number means no crash left.
        int left = 0;
        if (FILE* file = _wfopen(stand_in_wide(crashes).c_str(), L"rb")) {
            if (fscanf(file, "%d", &left) != 1)
                left = 0;
            fclose(file);
        }
        if (left > 0) {
            // The lowered count is stored before the process ends: a file holding 2 gives two
            // crashes, then the third run returns.
            if (FILE* file = _wfopen(stand_in_wide(crashes).c_str(), L"wb")) {
                fprintf(file, "%d", left - 1);
                fclose(file);
            }
            create_lock_file();
            stand_in_log("crash");
            ExitProcess(3);
        }
        // With JVM_CRASHES set, JVM_LOCK and JVM_EXIT are not looked at, even once the count is
        // used up.
        return;
    }
    if (stand_in_variable("JVM_LOCK") == "1")
        create_lock_file();
    std::string code = stand_in_variable("JVM_EXIT");
    if (!code.empty()) {
        stand_in_log("exit=" + code);
        ExitProcess(static_cast<UINT>(strtoul(code.c_str(), nullptr, 10)));
    }
}
