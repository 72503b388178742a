// Packages installed by the end-to-end tests: uninstalling one with the
// system's msiexec, and what the test package records in the registry.
#pragma once

#include <windows.h>

#include <string>

#include "programs.h"

inline std::wstring system_program(const wchar_t* name)
{
    wchar_t directory[MAX_PATH + 1] = {};
    GetSystemDirectoryW(directory, MAX_PATH + 1);
    return std::wstring(directory) + L"\\" + name;
}

// Uninstalls the package `msi`, whatever state an earlier run left.
inline void uninstall_package(const std::wstring& msi)
{
    ProgramRun run;
    run.application = system_program(L"msiexec.exe");
    run.command_line = L"msiexec.exe /x " + quote_argument(msi) + L" /qn";
    run_program(run, {}, 120000);
}

// Where the test package records its properties.
constexpr wchar_t kTestPackageKey[] = L"Software\\Brackmoor Test Package";

// A value the test package wrote, or "<absent>".
inline std::string recorded_value(const wchar_t* name)
{
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kTestPackageKey, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
        ERROR_SUCCESS)
        return "<absent>";
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, kTestPackageKey, name, RRF_RT_REG_SZ, nullptr, &value[0], &size) !=
        ERROR_SUCCESS)
        return "<absent>";
    return utf8_of(value.c_str());
}

inline bool test_package_installed() { return recorded_value(L"InstallDir") != "<absent>"; }

// The test package uninstalled and its records gone.
inline void remove_test_package()
{
    uninstall_package(test_directory() + L"\\test-package.msi");
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestPackageKey);
}
