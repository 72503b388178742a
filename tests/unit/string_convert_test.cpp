// ansi_to_wide and wide_to_ansi, in the thread's ANSI code page.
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
        UniqueMalloc<wchar_t> wide(ansi_to_wide(ansi));
        ASSERT_TRUE(wide) << ansi;
        UniqueMalloc<char> back(wide_to_ansi(wide.get()));
        ASSERT_TRUE(back) << ansi;
        EXPECT_STREQ(back.get(), ansi);
    }
    UniqueMalloc<wchar_t> wide(ansi_to_wide("caf\xE9 \x80"));
    EXPECT_STREQ(wide.get(), L"caf\u00E9 \u20AC");
}

TEST(StringConvert, FollowsTheThreadCodePage)
{
    // CP_THREAD_ACP: the same byte is another character under another thread locale.
    {
        ThreadLocale locale(kEnglishUs);
        UniqueMalloc<wchar_t> wide(ansi_to_wide("\xC0"));
        EXPECT_STREQ(wide.get(), L"\u00C0");
    }
    {
        ThreadLocale locale(kRussian);
        UniqueMalloc<wchar_t> wide(ansi_to_wide("\xC0"));
        EXPECT_STREQ(wide.get(), L"\u0410");
        UniqueMalloc<char> ansi(wide_to_ansi(L"\u0410\u044F"));
        EXPECT_STREQ(ansi.get(), "\xC0\xFF");
    }
}

TEST(StringConvert, UnrepresentableCharactersBecomeTheDefaultCharacter)
{
    ThreadLocale locale(kEnglishUs);
    // Cyrillic has no place in 1252; U+0100 and U+2260 would best-fit to
    // "A" and "=", which must not happen.
    UniqueMalloc<char> ansi(wide_to_ansi(L"x\u0410y\u0100z\u2260"));
    ASSERT_TRUE(ansi);
    EXPECT_STREQ(ansi.get(), "x?y?z?");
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
