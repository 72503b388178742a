// The processes running now, as the tests look for a program's children
// and name what a process tree held.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct RunningProcess {
    DWORD id = 0;
    DWORD parent = 0;
    std::wstring name;  // the executable's file name
};

// Every process of one snapshot; empty when no snapshot could be taken.
std::vector<RunningProcess> running_processes();

// The id of a running child of process `parent` with the executable name
// `name` (any letter case), or 0.
DWORD child_process(DWORD parent, const wchar_t* name);

// The id of the one running process with the executable name `name`; 0
// when there is none or more than one.
DWORD only_process(const wchar_t* name);
