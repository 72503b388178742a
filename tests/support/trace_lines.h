// A program's trace as a test reads it: its lines without their heads, and
// the pieces to match them with regular expressions.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "java_homes.h"

// The lines of the trace at `path` without their heads, each checked for
// the head `head` at its start. The head is matched alone: std::regex
// recurses once a character, and a line can be 32 K long.
inline std::vector<std::string> trace_lines(const std::wstring& path, const std::regex& head)
{
    std::vector<std::string> lines;
    for (const std::string& row : log_rows(path)) {
        std::smatch parts;
        std::string start = row.substr(0, 64);
        EXPECT_TRUE(std::regex_search(start, parts, head, std::regex_constants::match_continuous)) << row;
        if (!parts.empty())
            lines.push_back(row.substr(parts[0].length()));
    }
    return lines;
}

// `text` as a regular expression that matches it literally.
inline std::string escaped(const std::string& text)
{
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The lines, one a line, for a failure's message.
inline std::string dump(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}
