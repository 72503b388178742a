// Short test names for table cases without a name of their own: the case
// as PrintTo shows it, letters and digits only, and its index, so that
// ctest's listing stays narrow and the names stay unique.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Writes `text` for a test listing: ctest reads the listing as lines and
// ';'-lists, so a backslash, a ';' or a control character would join or
// cut names; those are written as \xHH.
inline void print_listable(const std::string& text, std::ostream* os)
{
    static const char digits[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != ';' && c != '\\')
            *os << static_cast<char>(c);
        else
            *os << "\\x" << digits[c >> 4] << digits[c & 15];
    }
}

struct PrintedCaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        std::string printed = testing::PrintToString(info.param), name;
        for (char c : printed) {
            bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            if (word)
                name += c;
            else if (!name.empty() && name.back() != '_')
                name += '_';
            if (name.size() >= 32)
                break;
        }
        if (name.empty())
            name = "case";
        return name + (name.back() == '_' ? "" : "_") + std::to_string(info.index);
    }
};
