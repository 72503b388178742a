// The TRANSFORMS property's relative entries made full paths in the current
// directory, where such a file is there; everything else as it was written.
#include <gtest/gtest.h>

#include <set>
#include <stdlib.h>
#include <string>
#include <vector>

#include "transform_paths.h"

namespace {

// Runs property strings through absolute_transform_paths and compares the text that comes out.
// Whether a file exists is answered from a set of paths in memory, so the cases need no files on
// disk. The helper rewritten fills a Files object, hands it to the callbacks is_file and note as
// their context, and returns the resulting text; a test that also wants the notes passes
// files_out.
const std::wstring kHere = L"C:\\Site";

struct Files {
    // Full paths, matched exactly: letter case and backslashes must be those of the path that is
    // asked for.
    std::set<std::wstring> present;
    std::vector<std::wstring> noted;  // "entry>made" or "entry>"
};

bool is_file(const wchar_t* path, void* context)
{
    return static_cast<Files*>(context)->present.count(path) != 0;
}

// Copies exactly `length` characters, so the entry need not end in a NUL. A null `made` means the
// entry was left alone and gives "entry>".
void note(const wchar_t* entry, size_t length, const wchar_t* made, void* context)
{
    static_cast<Files*>(context)->noted.push_back(std::wstring(entry, length) + L">" + (made ? made : L""));
}

// The properties after the rewrite in `directory`, with `present` the files there.
std::wstring rewritten(const std::wstring& properties, const std::vector<std::wstring>& present,
                       const std::wstring& directory = kHere, Files* files_out = nullptr)
{
    Files files;
    files.present.insert(present.begin(), present.end());
    TransformCheck check{is_file, note, &files};
    wchar_t* result = nullptr;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(absolute_transform_paths(properties.c_str(), directory.c_str(), check, &result));
    // A null result is taken as "nothing changed", so the input itself is returned and callers can
    // compare the text in either case.
    std::wstring text = result != nullptr ? std::wstring(result) : properties;
    free(result);
    if (files_out != nullptr)
        *files_out = files;
    return text;
}

struct TransformCase {
    const char* name;
    const wchar_t* properties;
    std::vector<std::wstring> present;  // files in C:\Site
    const wchar_t* expected;
};

void PrintTo(const TransformCase& c, std::ostream* os)
{
    *os << c.name;
}

class TransformPaths : public testing::TestWithParam<TransformCase> {};

TEST_P(TransformPaths, AreMadeFullWhereTheFileIsHere)
{
    const TransformCase& c = GetParam();
    EXPECT_EQ(rewritten(c.properties, c.present), c.expected);
}

// Several cases list files as bait. "C:\Site\:embedded" and "C:\Site\@secure.mst" are present, so
// joining those entries to the folder by mistake would find a file and change the output;
// "C:\Site\" does the same for the empty value. In AQuoteInAnEntry the entry with the doubled
// quote stays as written although its file is present, while c.mst after it is still made full.
const TransformCase kCases[] = {
    {"OneHere", L"TRANSFORMS=site.mst", {L"C:\\Site\\site.mst"}, L"TRANSFORMS=C:\\Site\\site.mst"},
    {"OneMissing", L"TRANSFORMS=site.mst", {}, L"TRANSFORMS=site.mst"},
    {"InASubfolder", L"TRANSFORMS=mst\\site.mst", {L"C:\\Site\\mst\\site.mst"}, L"TRANSFORMS=C:\\Site\\mst\\site.mst"},
    {"AmongOtherProperties", L"A=1 TRANSFORMS=site.mst B=\"x y\"", {L"C:\\Site\\site.mst"},
     L"A=1 TRANSFORMS=C:\\Site\\site.mst B=\"x y\""},
    {"EveryFormBesideRelative",
     L"TRANSFORMS=a.mst;:embedded;@secure.mst;|C:\\x\\f.mst;C:\\full.mst;\\\\server\\share\\t.mst;\\rooted.mst;D:drive."
     L"mst;b.mst",
     {L"C:\\Site\\a.mst", L"C:\\Site\\b.mst", L"C:\\Site\\:embedded", L"C:\\Site\\@secure.mst"},
     L"TRANSFORMS=C:\\Site\\a.mst;:embedded;@secure.mst;|C:\\x\\f.mst;C:\\full.mst;\\\\server\\share\\t.mst;\\rooted."
     L"mst;D:drive.mst;C:\\Site\\b.mst"},
    {"EmptyEntries", L"TRANSFORMS=;a.mst;;", {L"C:\\Site\\a.mst"}, L"TRANSFORMS=;C:\\Site\\a.mst;;"},
    {"EmptyValue", L"TRANSFORMS= A=1", {L"C:\\Site\\"}, L"TRANSFORMS= A=1"},
    {"QuotedValue", L"TRANSFORMS=\"a.mst;b.mst\" C=2", {L"C:\\Site\\a.mst", L"C:\\Site\\b.mst"},
     L"TRANSFORMS=\"C:\\Site\\a.mst;C:\\Site\\b.mst\" C=2"},
    {"QuotedArgument", L"\"TRANSFORMS=a b.mst\"", {L"C:\\Site\\a b.mst"}, L"\"TRANSFORMS=C:\\Site\\a b.mst\""},
    {"AQuoteInAnEntry", L"TRANSFORMS=\"a\"\"b.mst;c.mst\"", {L"C:\\Site\\a\"b.mst", L"C:\\Site\\c.mst"},
     L"TRANSFORMS=\"a\"\"b.mst;C:\\Site\\c.mst\""},
    {"TwoProperties", L"TRANSFORMS=\"a.mst\" TRANSFORMS=b.mst", {L"C:\\Site\\a.mst", L"C:\\Site\\b.mst"},
     L"TRANSFORMS=\"C:\\Site\\a.mst\" TRANSFORMS=C:\\Site\\b.mst"},
    {"OtherNames", L"MYTRANSFORMS=a.mst transforms=a.mst NOTE=TRANSFORMS=a.mst", {L"C:\\Site\\a.mst"},
     L"MYTRANSFORMS=a.mst transforms=a.mst NOTE=TRANSFORMS=a.mst"},
    {"InsideAnotherQuotedValue", L"NOTE=\"x TRANSFORMS=a.mst\"", {L"C:\\Site\\a.mst"},
     L"NOTE=\"x TRANSFORMS=a.mst\""},
    {"NoProperties", L"", {}, L""},
};
INSTANTIATE_TEST_SUITE_P(Cases, TransformPaths, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TransformCase>& info) { return std::string(info.param.name); });

TEST(TransformPathsIn, AFolderWithBlanksPutsTheValueInQuotes)
{
    // The folder already ends in a backslash, and the expected path has no second one. The quotes
    // enclose the whole value, including b.mst, which is not present and stays relative.
    EXPECT_EQ(rewritten(L"TRANSFORMS=a.mst;b.mst A=1", {L"C:\\My Site\\a.mst"}, L"C:\\My Site\\"),
              L"TRANSFORMS=\"C:\\My Site\\a.mst;b.mst\" A=1");
}

TEST(TransformPathsIn, ThreeHundredEntriesAreEachMadeFull)
{
    std::wstring list, expected;
    std::vector<std::wstring> present;
    for (int i = 0; i < 300; ++i) {
        std::wstring name = L"t" + std::to_wstring(i) + L".mst";
        list += (i > 0 ? L";" : L"") + name;
        // Built in step with the list, so order and separators must survive as well as the paths.
        expected += (i > 0 ? L";" : L"") + kHere + L"\\" + name;
        present.push_back(kHere + L"\\" + name);
    }
    EXPECT_EQ(rewritten(L"TRANSFORMS=" + list, present), L"TRANSFORMS=" + expected);
}

TEST(TransformPathsIn, APathLongerThanAPathMayBeStaysAsGiven)
{
    std::wstring directory = L"C:\\" + std::wstring(240, L'd');
    // The folder has 3 + 240 = 243 characters, so `fits` gets 259 - 243 - 1 = 15 and its full path
    // has 259, or 260 with the NUL, which is MAX_PATH. The other name is one longer. Both files
    // are listed as present, so length alone tells them apart.
    std::wstring fits(259 - directory.size() - 1, L'f'), too_long(fits.size() + 1, L'f');
    Files files;
    EXPECT_EQ(rewritten(L"TRANSFORMS=" + fits + L";" + too_long,
                        {directory + L"\\" + fits, directory + L"\\" + too_long}, directory, &files),
              L"TRANSFORMS=" + directory + L"\\" + fits + L";" + too_long);
    // ASSERT keeps noted[1] below from being read out of range.
    ASSERT_EQ(files.noted.size(), 2u);
    EXPECT_EQ(files.noted[1], too_long + L">") << "the long entry is noted as left";
}

TEST(TransformPathsIn, EachRelativeEntryIsNotedWithWhatBecameOfIt)
{
    Files files;
    rewritten(L"TRANSFORMS=a.mst;:e;missing.mst;;@s.mst", {L"C:\\Site\\a.mst"}, kHere, &files);
    // Two notes for five entries: ":e", the empty one and "@s.mst" are not relative paths and
    // leave none, while the missing file is noted with nothing after ">".
    EXPECT_EQ(files.noted, (std::vector<std::wstring>{L"a.mst>C:\\Site\\a.mst", L"missing.mst>"}));
}

}  // namespace
