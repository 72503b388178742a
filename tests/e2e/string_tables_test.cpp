// The string tables of the built programs in every language they carry,
// read block by block from their resources: the languages expected, every
// English id in every language and no other (a block of 16 ids that lacks
// one fails LoadString for it instead of falling back to English), and
// each translation with exactly the inserts, escapes and paragraph breaks
// of its English text, the names it must keep, and a size the programs'
// buffers hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "programs.h"
#include "string_inserts.h"

namespace {

// Reads the string table resources straight out of the built executables and checks every
// translation against the English text with the same id. The fixture loads all tables of one
// program before each test, keyed by language and then by id, and the tests compare those maps
// with the expected languages, the English ids and the English texts. One function judges a pair
// of texts and returns the first fault it meets as a message, or an empty string. A second,
// table-driven suite feeds that same function hand-written pairs, so the judge is itself tested
// without any program file.
constexpr LANGID kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
// The programs load their texts with LoadStringA into buffers of this many
// bytes, in the UTF-8 code page: a longer text would be cut.
constexpr size_t kLoadBuffer = 1024;
// Spelled as a wide integer resource because RT_STRING changes its character type with UNICODE,
// while the calls here are the W ones. The macro is a pointer cast, so this cannot be constexpr.
const LPCWSTR kStringType = MAKEINTRESOURCEW(6);  // RT_STRING

// id -> text of one language.
using Table = std::map<UINT, std::wstring>;

// The words of an English text a translation keeps as they are: file and
// variable names, paths, "x64", "JRE", "TMP", "PATH" (a word with a digit,
// '_', '.', '\', '=' or '%', or of three or more capitals). A bit count
// ("64-bit") is a word of the language, written as Windows writes it there
// ("64-Bit", "64 bits", "64 ビット"). Inserts are not words.
std::vector<std::wstring> kept_names(const std::wstring& english)
{
    // First pass: copy the text with each insert blanked out, so that insert numbers and formats
    // are not taken for words with digits.
    std::wstring plain;
    for (size_t at = 0; at < english.size(); ++at) {
        // An insert starts with a digit from 1 to 9. "%%" does not match, so the escapes in
        // "%%TEMP%%" are copied and become part of the name.
        if (english[at] == L'%' && at + 1 < english.size() && english[at + 1] >= L'1' && english[at + 1] <= L'9') {
            ++at;
            while (at + 1 < english.size() && english[at + 1] >= L'0' && english[at + 1] <= L'9')
                ++at;
            // A format such as "!s!" belongs to the insert. In "%3!s!:" `at` stands on the 3, the
            // search starts at the s, and `at` ends on the closing mark, which the loop then steps
            // over. Without a closing mark the rest of the text is dropped.
            if (at + 1 < english.size() && english[at + 1] == L'!') {
                size_t close = english.find(L'!', at + 2);
                at = close == std::wstring::npos ? english.size() : close;
            }
            // The space keeps the text before and after an insert from running together into one
            // word.
            plain += L' ';
            continue;
        }
        plain += english[at];
    }
    // "=", "%", "\" and "-" count as word characters, so "BRACKMOOR_LAUNCHER_TRACE=1" and
    // "%%TEMP%%\BrackmoorVC-launcher.log" each stay one name.
    auto word_char = [](wchar_t c) {
        return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
               wcschr(L"_.\\=%-", c) != nullptr;
    };
    std::vector<std::wstring> names;
    for (size_t at = 0; at < plain.size();) {
        if (!word_char(plain[at])) {
            ++at;
            continue;
        }
        size_t start = at;
        while (at < plain.size() && word_char(plain[at]))
            ++at;
        std::wstring word = plain.substr(start, at - start);
        // The end of a sentence is not part of a name: "JAVA_HOME." becomes "JAVA_HOME". A word of
        // dots alone becomes empty and fails both tests below.
        while (!word.empty() && (word.back() == L'.' || word.back() == L'-'))
            word.pop_back();
        // The index of the first character that is no digit: 2 for "64-bit", 0 for "x64", npos for
        // "17". The npos test must come before compare, which throws for a position past the end.
        size_t digits = word.find_first_not_of(L"0123456789");
        bool bit_count =
            digits > 0 && digits != std::wstring::npos && word.compare(digits, std::wstring::npos, L"-bit") == 0;
        // A hyphen alone does not mark a word. "64-bit" is exempt despite its digits, while "17"
        // and "x64" are kept.
        bool marked = !bit_count && word.find_first_of(L"0123456789_.\\=%") != std::wstring::npos;
        bool capitals = word.size() >= 3 && std::all_of(word.begin(), word.end(), [](wchar_t c) {
                            return c >= L'A' && c <= L'Z';
                        });
        if (marked || capitals)
            names.push_back(word);
    }
    return names;
}

// Shows line breaks as a visible \n, so that a failure message keeps the text on one line.
std::string printable(const std::wstring& text)
{
    std::string out;
    for (char c : utf8_of(text))
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// Why `translation` cannot stand for `english`, or "" when it can.
std::string translation_fault(const std::wstring& english, const std::wstring& translation)
{
    std::vector<std::wstring> want, got;
    // English is examined first, so a mistake in the source text gets its own message and is not
    // blamed on the translation.
    if (!inserts_of(english, &want))
        return "the English text has a malformed insert";
    if (!inserts_of(translation, &got))
        return "a malformed insert";
    // The cases below rely on these lists matching when inserts merely change places, or when "%1"
    // stands for "%1!s!", and differing when one is used fewer times.
    if (want != got) {
        std::string text = "inserts";
        for (const std::wstring& insert : got)
            text += " " + utf8_of(insert);
        text += " instead of";
        for (const std::wstring& insert : want)
            text += " " + utf8_of(insert);
        return text;
    }
    // Only the number of breaks is compared, not where they fall, since sentence order may change.
    if (std::count(english.begin(), english.end(), L'\n') != std::count(translation.begin(), translation.end(), L'\n'))
        return "another number of line breaks";
    // A substring search, so a name inside a compound, such as "x64" in "x64-Version", still
    // counts as kept.
    for (const std::wstring& name : kept_names(english))
        if (translation.find(name) == std::wstring::npos)
            return "\"" + utf8_of(name) + "\" is missing";
    // Measured in UTF-8 bytes, with one byte left for the terminator: 1023 bytes pass, 1024 do
    // not. The 400 characters of kLongText take 1200 bytes and fail, although their count alone
    // would fit.
    if (utf8_of(translation).size() >= kLoadBuffer)
        return "longer than the programs' buffers in UTF-8";
    return "";
}

// Every string table of `program`, by language; `failure` says why none
// could be read.
BOOL CALLBACK collect_block(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR blocks)
{
    // A resource name is either a string or a 16-bit number stored in the pointer. String blocks
    // are numbered, so only numbers are collected.
    if (IS_INTRESOURCE(name))
        reinterpret_cast<std::vector<WORD>*>(blocks)->push_back(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
    // TRUE asks for the next name; FALSE would end the enumeration.
    return TRUE;
}

BOOL CALLBACK collect_language(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR languages)
{
    reinterpret_cast<std::vector<WORD>*>(languages)->push_back(language);
    return TRUE;
}

// Reports problems through `failure`, which the caller passes in empty. Tables read before a
// problem are still returned, so the caller must check `failure` first.
std::map<LANGID, Table> string_tables(const std::wstring& program, std::string* failure)
{
    std::map<LANGID, Table> tables;
    // Opened as data: the program's code is not run and its imports are not resolved.
    HMODULE module =
        LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        *failure = "cannot open " + utf8_of(program) + ", error " + std::to_string(GetLastError());
        return tables;
    }
    std::vector<WORD> blocks;
    EnumResourceNamesW(module, kStringType, collect_block, reinterpret_cast<LONG_PTR>(&blocks));
    for (WORD block : blocks) {
        std::vector<WORD> languages;
        // Each block has its own set of languages, so they are listed per block; a language may be
        // present in one block and absent from another.
        EnumResourceLanguagesW(module, kStringType, MAKEINTRESOURCEW(block), collect_language,
                               reinterpret_cast<LONG_PTR>(&languages));
        for (WORD language : languages) {
            HRSRC info = FindResourceExW(module, kStringType, MAKEINTRESOURCEW(block), language);
            const wchar_t* data = info ? static_cast<const wchar_t*>(LockResource(LoadResource(module, info))) : nullptr;
            // Counted in UTF-16 units, like the length before each string.
            size_t left = info ? SizeofResource(module, info) / sizeof(wchar_t) : 0;
            // 16 strings, each its length and its characters.
            for (UINT index = 0; index < 16; ++index) {
                // The order matters: `data` may be null and nothing may be left to read. `left`
                // still includes the length unit itself, so a length equal to `left` is already
                // one too many: with 5 units left, at most 4 characters can follow.
                if (data == nullptr || left == 0 || *data >= left) {
                    *failure = "block " + std::to_string(block) + " of language " + std::to_string(language) +
                               " is cut short";
                    break;
                }
                size_t length = *data++;
                --left;
                // Block numbers start at 1, so index 4 of block 7 is id 100. A zero length means
                // the id has no string; leaving it out lets the tests see it as missing. The
                // strings have no terminator, hence the explicit length.
                if (length > 0)
                    tables[language][(block - 1u) * 16u + index] = std::wstring(data, length);
                data += length;
                left -= length;
            }
        }
    }
    // The tables hold copies, so they outlive the module whose memory `data` pointed into.
    FreeLibrary(module);
    // An earlier, more exact message is not overwritten.
    if (tables.empty() && failure->empty())
        *failure = "no string table";
    return tables;
}

// `name` becomes the last part of the test name, so it must be unique and made of letters, digits
// or underscores. `file` is looked up in the test directory.
struct Program {
    const char* name;
    const wchar_t* file;
};

// GoogleTest finds this by argument type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const Program& p, std::ostream* os)
{
    *os << p.name;
}

class StringTables : public testing::TestWithParam<Program> {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can count on a complete
    // English table.
    void SetUp() override
    {
        std::string failure;
        tables_ = string_tables(test_directory() + L"\\" + GetParam().file, &failure);
        ASSERT_EQ(failure, "");
        // Must precede the operator[] below, which would add an empty English table if there were
        // none.
        ASSERT_EQ(tables_.count(kEnglish), 1u) << "no English table";
        english_ = tables_[kEnglish];
    }

    std::map<LANGID, Table> tables_;
    Table english_;
};

TEST_P(StringTables, ComeInTheTwelveLanguages)
{
    // English, then the others by their primary language: every region of
    // a language takes its table (Windows tries a language without its
    // region before English), except Portuguese (Brazil) and Simplified
    // Chinese, which are tables of one region.
    const std::set<LANGID> expected = {
        kEnglish,
        MAKELANGID(LANG_GERMAN, SUBLANG_NEUTRAL),
        MAKELANGID(LANG_FRENCH, SUBLANG_NEUTRAL),
        MAKELANGID(LANG_SPANISH, SUBLANG_NEUTRAL),
        MAKELANGID(LANG_ITALIAN, SUBLANG_NEUTRAL),
        MAKELANGID(LANG_PORTUGUESE, SUBLANG_PORTUGUESE_BRAZILIAN),
        MAKELANGID(LANG_DUTCH, SUBLANG_NEUTRAL),
        MAKELANGID(LANG_POLISH, SUBLANG_NEUTRAL),
        MAKELANGID(LANG_RUSSIAN, SUBLANG_NEUTRAL),
        MAKELANGID(LANG_JAPANESE, SUBLANG_NEUTRAL),
        MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED),
        MAKELANGID(LANG_KOREAN, SUBLANG_NEUTRAL),
    };
    std::set<LANGID> found;
    for (const auto& [language, table] : tables_)
        found.insert(language);
    // The sets must be equal, so an extra language fails as well as a missing one. Ids match
    // exactly: German for Germany (0x0407) would not pass for neutral German (0x0007).
    EXPECT_EQ(found, expected);
}

TEST_P(StringTables, EveryLanguageCarriesEveryEnglishIdAndNoOther)
{
    // Both directions are needed: the first loop finds ids a language lacks, the second finds ids
    // that only it has. std::dec restores the stream, since std::hex would also affect the id.
    for (const auto& [language, table] : tables_) {
        for (const auto& [id, text] : english_)
            EXPECT_EQ(table.count(id), 1u) << "language " << std::hex << language << std::dec << " lacks id " << id;
        for (const auto& [id, text] : table)
            EXPECT_EQ(english_.count(id), 1u) << "language " << std::hex << language << std::dec << " has id " << id
                                              << ", which English lacks";
    }
}

TEST_P(StringTables, EveryTranslationKeepsTheInsertsBreaksAndNamesOfItsEnglishText)
{
    // Compared with itself, an English text can only fail for a malformed insert or its size, the
    // two faults that do not depend on a translation.
    for (const auto& [id, text] : english_)
        EXPECT_EQ(translation_fault(text, text), "") << "English id " << id << ": " << printable(text);
    for (const auto& [language, table] : tables_) {
        for (const auto& [id, text] : table) {
            auto english = english_.find(id);
            // An id unknown to English has nothing to be compared with; the test above reports it.
            if (english == english_.end())
                continue;
            EXPECT_EQ(translation_fault(english->second, text), "")
                << "language " << std::hex << language << std::dec << ", id " << id << ": " << printable(text);
        }
    }
}

// The launcher's tables are tested only in builds that define BRACKMOOR_HAS_LAUNCHER.
INSTANTIATE_TEST_SUITE_P(Programs, StringTables,
                         testing::Values(Program{"Setup", L"setup.exe"}
#ifdef BRACKMOOR_HAS_LAUNCHER
                                         ,
                                         Program{"Launcher", L"BrackmoorVC.exe"}
#endif
                                         ),
                         [](const testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

// The check itself, on translations with the faults it is there to find.
struct FaultCase {
    const char* name;
    const wchar_t* english;
    const wchar_t* translation;
    // True when the pair must be rejected, for whatever reason.
    bool fault;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class TranslationCheck : public testing::TestWithParam<FaultCase> {};

TEST_P(TranslationCheck, FindsTheFault)
{
    const FaultCase& c = GetParam();
    std::string fault = translation_fault(c.english, c.translation);
    // Only whether a fault was found is compared, not which one; the message is printed when the
    // result is unexpected.
    EXPECT_EQ(!fault.empty(), c.fault) << fault;
}

// Five inserts, two line breaks and no name to keep, so its cases turn on inserts and breaks
// alone.
const wchar_t kReport[] = L"%1!s! has encountered error %2!d! in file %3!s! at line %4!d!:\n\n%5!s!";
// Four hundred characters of three UTF-8 bytes each.
const std::wstring kLongText(400, L'\u6E96');
// Uses %1 twice and holds three names to keep: JAVA_HOME, the variable with its "=1", and the log
// path with its escaped percent signs.
const wchar_t kAdvice[] = L"Reinstall %1, or set JAVA_HOME. Set BRACKMOOR_LAUNCHER_TRACE=1, start %1 again and send "
                          L"%%TEMP%%\\BrackmoorVC-launcher.log.";

// Most faulty cases sit beside an acceptable one that differs little, so a check made too strict
// fails here as well as one made too lax. FaultCase stores bare pointers; kLongText has static
// lifetime, so its c_str() stays valid while the cases run.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranslationCheck,
    testing::Values(
        FaultCase{"InsertsMovedIsFine", kReport,
                  L"Bei %1!s! ist in der Datei %3!s!, Zeile %4!d!, der Fehler %2!d! aufgetreten:\n\n%5!s!", false},
        FaultCase{"InsertDropped", kReport, L"Bei %1!s! ist in der Datei %3!s! der Fehler %2!d! aufgetreten:\n\n%5!s!",
                  true},
        FaultCase{"InsertFormatChanged", kReport,
                  L"Bei %1!s! ist in der Datei %3!s!, Zeile %4!s!, der Fehler %2!d! aufgetreten:\n\n%5!s!", true},
        FaultCase{"InsertRenumbered", kReport,
                  L"Bei %1!s! ist in der Datei %3!s!, Zeile %4!d!, der Fehler %6!d! aufgetreten:\n\n%5!s!", true},
        FaultCase{"ExclamationAfterAnInsert", L"Ouch, it seems %1 has crashed!\n\nRelaunch it?",
                  L"Hoppla, %1 ist abgestürzt. Schade um %1!\n\nNeu starten?", true},
        FaultCase{"PlainInsertIsTheStringFormat", L"%1!s! not found", L"%1 nicht gefunden", false},
        FaultCase{"LineBreakLost", kReport,
                  L"Bei %1!s! ist in der Datei %3!s!, Zeile %4!d!, der Fehler %2!d! aufgetreten: %5!s!", true},
        FaultCase{"AdviceWhole", kAdvice,
                  L"Installieren Sie %1 neu oder setzen Sie JAVA_HOME. Setzen Sie BRACKMOOR_LAUNCHER_TRACE=1, starten "
                  L"Sie %1 erneut und senden Sie %%TEMP%%\\BrackmoorVC-launcher.log.",
                  false},
        FaultCase{"InsertUsedOnceOfTwice", kAdvice,
                  L"Installieren Sie %1 neu oder setzen Sie JAVA_HOME. Setzen Sie BRACKMOOR_LAUNCHER_TRACE=1, starten "
                  L"Sie das Programm erneut und senden Sie %%TEMP%%\\BrackmoorVC-launcher.log.",
                  true},
        FaultCase{"EscapedPercentLost", kAdvice,
                  L"Installieren Sie %1 neu oder setzen Sie JAVA_HOME. Setzen Sie BRACKMOOR_LAUNCHER_TRACE=1, starten "
                  L"Sie %1 erneut und senden Sie %TEMP%\\BrackmoorVC-launcher.log.",
                  true},
        FaultCase{"VariableNameTranslated", kAdvice,
                  L"Installieren Sie %1 neu oder setzen Sie JAVA_HOME. Setzen Sie BRACKMOOR_STARTER_SPUR=1, starten "
                  L"Sie %1 erneut und senden Sie %%TEMP%%\\BrackmoorVC-launcher.log.",
                  true},
        FaultCase{"FileNameTranslated", L"no jvm.dll", L"keine JVM-Bibliothek", true},
        FaultCase{"BitnessKept", L"for 64-bit Windows", L"für Windows (64-bit)", false},
        FaultCase{"BitnessInTheLanguage", L"for 64-bit Windows", L"für 64-Bit-Windows", false},
        FaultCase{"BitnessInAnotherScript", L"for 64-bit Windows", L"64\u00a0ビット版 Windows 用", false},
        FaultCase{"ArchitectureNameLost", L"the x64 (64-bit) version", L"die 64-Bit-Version", true},
        FaultCase{"NumberBesideTheBitCountLost", L"needs Java 17 on 64-bit Windows", L"braucht Java auf 64-Bit-Windows",
                  true},
        FaultCase{"LonePercentAtTheEnd", L"100%%", L"100%", true},
        FaultCase{"LongerThanTheBuffers", L"Preparing the installation…", kLongText.c_str(), true}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
