// start-timer N COMMAND-LINE: starts the command line N times, one after
// the other, waiting for each to end, and prints the mean and the fastest
// wall time in milliseconds: "mean_ms=… min_ms=…". For the benchmarks.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    int runs = _wtoi(argv[1]);
    // The command line as given after the count, verbatim.
    const wchar_t* line = wcsstr(GetCommandLineW(), argv[2]);
    if (runs <= 0 || line == nullptr)
        return 2;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    double total = 0, fastest = 1e30;
    for (int i = 0; i < runs; ++i) {
        wchar_t* copy = _wcsdup(line);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        if (!CreateProcessW(nullptr, copy, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            return 3;
        WaitForSingleObject(process.hProcess, INFINITE);
        QueryPerformanceCounter(&end);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        free(copy);
        double ms = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
        total += ms;
        if (ms < fastest)
            fastest = ms;
    }
    printf("mean_ms=%.1f min_ms=%.1f\n", total / runs, fastest);
    return 0;
}
