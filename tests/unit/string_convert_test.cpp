// ansi_to_wide and wide_to_ansi, in the process's ANSI code page. This test
// program has no code page entry in a manifest: it runs in 1252 here.
#include <gtest/gtest.h>

#include <string>

#include "owners.h"
#include "string_convert.h"

namespace {

// Runs the test body with the thread's locale set to `lcid`, restoring it after.
class ThreadLocale {
public:
    explicit ThreadLocale(LCID lcid) : saved_(GetThreadLocale()) { SetThreadLocale(lcid); }
    ~ThreadLocale() { SetThreadLocale(saved_); }

private:
    LCID saved_;
};

const LCID kEnglishUs = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);  // code page 1252
const LCID kRussian = MAKELCID(MAKELANGID(LANG_RUSSIAN, SUBLANG_RUSSIAN_RUSSIA), SORT_DEFAULT);  // code page 1251

TEST(StringConvert, RoundTripKeepsTheTextAndItsTerminator)
{
    ThreadLocale locale(kEnglishUs);
    const char* samples[] = {"", "setup.exe", "C:\\Program Files\\Brackmoor VC\\x", "caf\xE9 \xFC\xDF \x80"};
    for (const char* ansi : samples) {
        unique_malloc<wchar_t> wide(ansi_to_wide(ansi));
        ASSERT_TRUE(wide) << ansi;
        unique_malloc<char> back(wide_to_ansi(wide.get()));
        ASSERT_TRUE(back) << ansi;
        EXPECT_STREQ(back.get(), ansi);
    }
    unique_malloc<wchar_t> wide(ansi_to_wide("caf\xE9 \x80"));
    EXPECT_STREQ(wide.get(), L"caf\u00E9 \u20AC");
}

TEST(StringConvert, FollowsTheProcessCodePageWhateverTheThreadLocale)
{
    // CP_ACP, the code page of the system's ANSI functions: a Russian
    // thread locale (1251) on a 1252 system changes nothing.
    ASSERT_EQ(GetACP(), 1252u);
    ThreadLocale locale(kRussian);
    unique_malloc<wchar_t> wide(ansi_to_wide("\xC0"));
    EXPECT_STREQ(wide.get(), L"\u00C0");
    unique_malloc<char> ansi(wide_to_ansi(L"\u00C0\u00FF"));
    EXPECT_STREQ(ansi.get(), "\xC0\xFF");
}

TEST(StringConvert, UnrepresentableCharactersFailInsteadOfTurningIntoOthers)
{
    ThreadLocale locale(kEnglishUs);
    // Cyrillic has no place in 1252 (it would become "?"); U+0100, U+011C
    // and U+2260 would best-fit to "A", "G" and "=".
    for (const wchar_t* text : {L"x\u0410y", L"\u0100", L"\u011Cjdk", L"a\u2260b", L"\uFF4Adk"}) {
        SetLastError(0);
        unique_malloc<char> ansi(wide_to_ansi(text));
        EXPECT_FALSE(ansi) << ansi.get();
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
}

TEST(StringConvert, AFixedBufferTakesTheWholeTextOrNothing)
{
    char buffer[8];
    EXPECT_EQ(wide_to_ansi_buffer(L"1234567", 7, buffer, sizeof buffer), 7u);
    EXPECT_STREQ(buffer, "1234567");
    // One byte more than the buffer holds with the NUL: the size needed, and no cut text.
    EXPECT_EQ(wide_to_ansi_buffer(L"12345678", 8, buffer, sizeof buffer), 9u);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(wide_to_ansi_buffer(L"caf\u00E9", 4, buffer, sizeof buffer), 4u);
    EXPECT_STREQ(buffer, "caf\xE9");
    SetLastError(0);
    EXPECT_EQ(wide_to_ansi_buffer(L"\u011Ca", 2, buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_STREQ(buffer, "");
}

TEST(StringConvert, FailureGivesNothing)
{
    SetLastError(0);
    EXPECT_EQ(ansi_to_wide(nullptr), nullptr);
    EXPECT_NE(GetLastError(), 0u);
    SetLastError(0);
    EXPECT_EQ(wide_to_ansi(nullptr), nullptr);
    EXPECT_NE(GetLastError(), 0u);
}

}  // namespace
