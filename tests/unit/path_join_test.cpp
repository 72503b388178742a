// A name appended to a folder: one backslash between them unless the folder
// ends in one of its own ('\\' or '/') or is empty; refused, nothing
// written, where the path and its NUL do not fit. ANSI and UTF-16 alike.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "case_names.h"
#include "path_join.h"

namespace {

struct JoinCase {
    const char* name;
    const char* folder;
    const char* appended;
    size_t size;           // characters of the buffer, the NUL included
    const char* expected;  // null: refused
};

void PrintTo(const JoinCase& c, std::ostream* os)
{
    *os << c.name;
}

template <typename Char>
std::basic_string<Char> text_of(const char* ascii)
{
    return std::basic_string<Char>(ascii, ascii + strlen(ascii));
}

constexpr size_t kGuard = 4;  // characters behind the buffer that must stay as they were

// The case in one width: the joined text in a buffer of exactly c.size
// characters, its length, and the characters around it.
template <typename Char>
void check_join(const JoinCase& c, bool in_place)
{
    const std::basic_string<Char> folder = text_of<Char>(c.folder), name = text_of<Char>(c.appended);
    std::vector<Char> buffer(c.size + kGuard, Char('#'));
    const Char* from = folder.c_str();
    if (in_place) {
        if (folder.size() + 1 > c.size)
            return;  // a folder that does not fit its own buffer cannot be appended to in place
        std::copy(folder.c_str(), folder.c_str() + folder.size() + 1, buffer.begin());
        from = buffer.data();
    }
    const std::vector<Char> before = buffer;
    size_t length = 12345;
    bool joined = join_path(buffer.data(), c.size, from, folder.size(), name.c_str(), name.size(), &length);
    if (c.expected == nullptr) {
        EXPECT_FALSE(joined);
        EXPECT_EQ(buffer, before) << "nothing is written when it does not fit";
        EXPECT_EQ(length, 12345u);
        return;
    }
    const std::basic_string<Char> expected = text_of<Char>(c.expected);
    ASSERT_TRUE(joined);
    EXPECT_EQ(std::basic_string<Char>(buffer.data()), expected);
    EXPECT_EQ(length, expected.size());
    for (size_t i = c.size; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], Char('#')) << "written behind the buffer at " << i;
}

class PathJoin : public testing::TestWithParam<JoinCase> {};

TEST_P(PathJoin, AnsiAndWideGiveTheSamePath)
{
    check_join<char>(GetParam(), false);
    check_join<wchar_t>(GetParam(), false);
}

TEST_P(PathJoin, AppendsInPlaceAsIntoAnotherBuffer)
{
    check_join<char>(GetParam(), true);
    check_join<wchar_t>(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathJoin,
    testing::Values(
        JoinCase{"no separator at the end", "C:\\Java", "bin", 64, "C:\\Java\\bin"},
        JoinCase{"backslash at the end", "C:\\Java\\", "bin", 64, "C:\\Java\\bin"},
        JoinCase{"slash at the end", "C:/Java/", "bin", 64, "C:/Java/bin"},
        JoinCase{"slashes inside, none at the end", "C:/Java", "bin", 64, "C:/Java\\bin"},
        JoinCase{"two backslashes at the end", "C:\\Java\\\\", "bin", 64, "C:\\Java\\\\bin"},
        JoinCase{"drive root", "C:\\", "bin", 64, "C:\\bin"},
        JoinCase{"drive without root", "C:", "bin", 64, "C:\\bin"},
        JoinCase{"share", "\\\\host\\share", "a b.txt", 64, "\\\\host\\share\\a b.txt"},
        JoinCase{"empty folder keeps the name relative", "", "bin", 64, "bin"},
        JoinCase{"name of several parts", "C:\\Java", "bin\\server\\jvm.dll", 64, "C:\\Java\\bin\\server\\jvm.dll"},
        JoinCase{"exact fit with the separator added", "C:\\Java", "bin", 12, "C:\\Java\\bin"},
        JoinCase{"one over with the separator added", "C:\\Java", "bin", 11, nullptr},
        JoinCase{"exact fit with the folder's separator", "C:\\Java\\", "bin", 12, "C:\\Java\\bin"},
        JoinCase{"one over with the folder's separator", "C:\\Java\\", "bin", 11, nullptr},
        JoinCase{"exact fit behind an empty folder", "", "bin", 4, "bin"},
        JoinCase{"one over behind an empty folder", "", "bin", 3, nullptr},
        JoinCase{"no room for the separator", "C:\\Java", "b", 8, nullptr},
        JoinCase{"no room for the NUL", "C:\\Java", "b", 9, nullptr},
        JoinCase{"folder alone fills the buffer", "C:\\Java", "b", 7, nullptr},
        JoinCase{"no buffer", "", "", 0, nullptr}),
    PrintedCaseName());

// Lengths near the top of size_t are refused, not wrapped into a fit.
TEST(PathJoinBounds, HugeLengthsAreRefused)
{
    char buffer[16] = "C:\\Java";
    const size_t huge = static_cast<size_t>(-1);
    EXPECT_FALSE(join_path(buffer, sizeof buffer, buffer, 7, "bin", huge));
    EXPECT_FALSE(join_path(buffer, sizeof buffer, buffer, huge, "bin", 3));
    EXPECT_FALSE(join_path(buffer, huge, buffer, 7, "bin", huge - 7));
    EXPECT_STREQ(buffer, "C:\\Java");
}

}  // namespace
