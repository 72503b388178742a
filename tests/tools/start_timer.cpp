// start-timer [--processors P] N COMMAND-LINE: starts the command line N
// times, one after the other, waiting for each to end, and prints the mean
// and the fastest wall time in milliseconds: "mean_ms=… min_ms=…". With
// --processors, each program may run on the first P processors only (its
// affinity, set before it runs). For the benchmarks.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    int first = 1;
    DWORD_PTR affinity = 0;
    if (argc > 2 && wcscmp(argv[1], L"--processors") == 0) {
        int processors = _wtoi(argv[2]);
        if (processors <= 0 || processors > static_cast<int>(sizeof affinity * 8))
            return 2;
        affinity = processors == static_cast<int>(sizeof affinity * 8) ? ~DWORD_PTR{0}
                                                                        : (DWORD_PTR{1} << processors) - 1;
        first = 3;
    }
    if (argc < first + 2)
        return 2;
    int runs = _wtoi(argv[first]);
    // The command line as given after the count, verbatim.
    const wchar_t* line = wcsstr(GetCommandLineW(), argv[first + 1]);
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
        if (!CreateProcessW(nullptr, copy, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                            &process))
            return 3;
        if (affinity != 0 && !SetProcessAffinityMask(process.hProcess, affinity)) {
            TerminateProcess(process.hProcess, 1);
            return 4;
        }
        ResumeThread(process.hThread);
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
