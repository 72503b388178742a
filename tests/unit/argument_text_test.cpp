// Option words, the tokenizer and the re-join of pass-through arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "argument_text.h"
#include "case_names.h"

namespace {

std::string narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

struct RejoinCase {
    const wchar_t* input;
    const wchar_t* output;
};

// How the case reads in test listings and failures (escaped: ctest reads
// the names from lines and ';'-lists).
void PrintTo(const RejoinCase& c, std::ostream* os)
{
    static const char digits[] = "0123456789ABCDEF";
    *os << '<';
    for (const wchar_t* p = c.input; *p; ++p) {
        if (*p >= 0x20 && *p < 0x7F && *p != ';' && *p != '\\')
            *os << static_cast<char>(*p);
        else
            *os << "\\x" << digits[(*p >> 4) & 15] << digits[*p & 15];
    }
    *os << '>';
}

class Rejoin : public testing::TestWithParam<RejoinCase> {};

TEST_P(Rejoin, GivesTheInstallerPropertiesText)
{
    std::wstring text = GetParam().input;
    text.push_back(L'\0');
    EXPECT_EQ(narrow(rejoin_arguments(&text[0])), narrow(GetParam().output)) << narrow(GetParam().input);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rejoin,
    testing::Values(
        RejoinCase{L"", L""},
        RejoinCase{L"   \t ", L""},
        RejoinCase{L"A=1", L"A=1"},
        RejoinCase{L"  A=1   \t B=2  ", L"A=1 B=2"},
        // A quoted value with a blank comes through unchanged.
        RejoinCase{L"INSTALLDIR=\"C:\\Two Words\\X\" B=2", L"INSTALLDIR=\"C:\\Two Words\\X\" B=2"},
        // A whole argument in quotes: stripped and put back.
        RejoinCase{L"\"a b\" c", L"\"a b\" c"},
        RejoinCase{L"\"ab\" c", L"ab c"},
        // Quoted NAME="value": the outer quotes go, the inner ones stay.
        RejoinCase{L"\"PROP=\"a b\"\" next", L"PROP=\"a b\" next"},
        // Two quotes on each side of a value with a blank: one pair remains.
        RejoinCase{L"\"\"a b\"\" tail", L"\"a b\" tail"},
        // An empty pair of quotes ends the list.
        RejoinCase{L"first \"\" third", L"first"},
        RejoinCase{L"\"\"", L""},
        // A token that opens a quote but does not close it goes on unchanged.
        RejoinCase{L"\"open a=1", L"\"open a=1"},
        RejoinCase{L"x \"open y", L"x \"open y"},
        // A nested value opened after "=" inside quotes keeps its blank.
        RejoinCase{L"\"A=\"1 2\" B\" C", L"\"A=\"1 2\" B\" C"},
        RejoinCase{L"A=\"\" B=2", L"A=\"\" B=2"}),
    PrintedCaseName());

TEST(NextArgument, CutsTokensInPlaceAndReturnsWhereToGoOn)
{
    std::wstring text = L"  one \"two three\"  \"\"  four";
    text.push_back(L'\0');
    wchar_t* token = nullptr;
    wchar_t* next = next_argument(&text[0], &token);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(narrow(token), "one");
    EXPECT_EQ(*next, L'"');
    next = next_argument(next, &token);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(narrow(token), "two three");
    next = next_argument(next, &token);
    EXPECT_EQ(token, nullptr) << "an empty pair of quotes is no token";
    next = next_argument(next, &token);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(narrow(token), "four");
    next = next_argument(next, &token);
    EXPECT_EQ(token, nullptr);
    EXPECT_EQ(*next, L'\0');
    EXPECT_EQ(next_argument(next, nullptr), next);
}

TEST(ConsumeOption, MatchesInAnyCaseAsAPrefixAndSkipsWhiteSpace)
{
    int matched = -1;
    const char* text = "  --QUIET  rest";
    EXPECT_STREQ(consume_option("--quiet", text, &matched), "rest");
    EXPECT_EQ(matched, 1);
    EXPECT_STREQ(consume_option("--quiet", "--quietA=1", &matched), "A=1");
    EXPECT_EQ(matched, 1);
    EXPECT_STREQ(consume_option("--quiet", "  --xzdec", &matched), "--xzdec");
    EXPECT_EQ(matched, 0);
    EXPECT_STREQ(consume_option("--quiet", "--qui", nullptr), "--qui");
    EXPECT_STREQ(consume_option("--quiet", "\xE9--quiet", &matched), "\xE9--quiet");  // a byte above 0x7F
    EXPECT_EQ(matched, 0);

    std::wstring wide = L"\t--XzDec   A=1";
    wide.push_back(L'\0');
    EXPECT_EQ(narrow(consume_option_wide(L"--xzdec", &wide[0], &matched)), "A=1");
    EXPECT_EQ(matched, 1);
    EXPECT_EQ(narrow(consume_option_wide(L"--quiet", &wide[0], &matched)), "--XzDec   A=1");
    EXPECT_EQ(matched, 0);
}

TEST(RejoinInPlace, NeverWritesPastTheTextWhenAQuotedArgumentGrows)
{
    // The first argument has unquoted white space but no quotes to strip:
    // quoting it would take the place the next argument's space needs.
    std::wstring text = L"\"\"= \"\"= \rB";
    text.push_back(L'\0');
    std::vector<wchar_t> exact(text.begin(), text.end());
    EXPECT_EQ(narrow(rejoin_arguments(exact.data())), "\"\"= \"\"= B");
}

}  // namespace
