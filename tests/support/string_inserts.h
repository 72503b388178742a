// The inserts and escapes of a FormatMessage text, which every form of a
// string table entry must keep.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

// What a FormatMessage text consumes or produces besides plain characters,
// sorted: numbered inserts written out in full ("%1" is "%1!s!"), and the
// escapes ("%%", "%n", "%0", ...). Numbered inserts may move, so order is
// not kept. False for a text FormatMessage would misread: a lone '%' at the
// end, an insert whose format has no closing '!'.
inline bool inserts_of(const std::wstring& text, std::vector<std::wstring>* inserts)
{
    inserts->clear();
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != L'%')
            continue;
        if (++at == text.size())
            return false;
        if (text[at] < L'1' || text[at] > L'9') {
            inserts->push_back(std::wstring(L"%") + text[at]);
            continue;
        }
        size_t digits = at;
        while (at < text.size() && at - digits < 2 && text[at] >= L'0' && text[at] <= L'9')
            ++at;
        std::wstring insert = L"%" + text.substr(digits, at - digits);
        if (at < text.size() && text[at] == L'!') {
            size_t close = text.find(L'!', at + 1);
            if (close == std::wstring::npos || close == at + 1)
                return false;
            insert += text.substr(at, close + 1 - at);
            at = close;
        } else {
            insert += L"!s!";
            --at;
        }
        inserts->push_back(insert);
    }
    std::sort(inserts->begin(), inserts->end());
    return true;
}
