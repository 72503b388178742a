// Folder names in scripts that code page 1252 cannot write, for the tests
// of paths in any script, and the look-alikes the system's best fit makes.
#pragma once

#include <ostream>
#include <string>

#include "programs.h"

struct ScriptCase {
    const char* name;
    const wchar_t* folder;
};

inline void PrintTo(const ScriptCase& c, std::ostream* os)
{
    *os << c.name;
}

const ScriptCase kScriptCases[] = {
    {"Polish", L"\u0141ukasz \u017B\u00F3\u0142\u0107"},               // Łukasz Żółć
    {"Cyrillic", L"\u0414\u043C\u0438\u0442\u0440\u0438\u0439 \u0417\u0430\u0433\u0440\u0443\u0437\u043A\u0438"},  // Дмитрий Загрузки
    {"Cjk", L"\u5BB6 \u4E0B\u8F7D"},                                   // 家 下载
    {"OutsideTheBmp", L"Notes \U0001D11E"},                            // a musical symbol, a surrogate pair
};

inline std::string script_case_name(const ScriptCase& c)
{
    return c.name;
}

// A folder name of `count` Cyrillic letters: two bytes each in UTF-8.
inline std::wstring cyrillic_run(size_t count)
{
    std::wstring name;
    for (size_t i = 0; i < count; ++i)
        name += static_cast<wchar_t>(0x0430 + i % 32);
    return name;
}

// A folder under `base` whose full path, with `tail` characters after
// it, stays within 260 characters but takes more than 260 bytes in UTF-8.
inline std::wstring long_in_bytes_folder(const std::wstring& base, size_t tail)
{
    size_t room = 259 - base.size() - tail;  // characters left for "\<a>\<b>"
    size_t each = (room - 2) / 2;
    if (each > 120)
        each = 120;  // a Unix file name holds at most 255 bytes
    std::wstring folder = base + L"\\" + cyrillic_run(each) + L"\\" + cyrillic_run(each);
    return folder;
}
