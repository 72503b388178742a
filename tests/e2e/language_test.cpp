// Both programs' boxes in the user's language, as Wine takes it from LANG:
// German, Russian and Japanese (three scripts), German of a region the
// tables do not name (the language's own table), and Swedish, which has no
// table of its own and gets English. The system's texts inside the boxes
// come in the same language.
//
// A Wine program takes its language from the environment Wine itself was
// started in, and passes it on to the programs it starts, whatever LANG
// their environment holds. So this test program runs once per language,
// with LANG (and LOCPATH, where the C library finds the locales built for
// the tests) set by ctest, and takes the case of its own language.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "java_homes.h"
#include "launcher_run.h"
#include "programs.h"
#include "recorded_failure.h"

namespace {

constexpr DWORD kNoPayload = ERROR_RESOURCE_TYPE_NOT_FOUND;  // 1813, setup without a payload
const wchar_t kProduct[] = L"Brackmoor VC";

struct LanguageCase {
    const wchar_t* lang;     // LANG
    LANGID system_language;  // the user's language under that LANG
    // The texts the programs show, as their string tables hold them.
    const char* report;         // setup's error report
    const char* not_a_setup;    // its next step for a setup without a package
    const char* wow64_question; // the 32-bit setup's question under WOW64
    const char* missing_runtime;
    const char* search_heading; // the missing-runtime box's list of places
    const char* crash_prompt;
};

const char kGermanReport[] = "Bei %1!s! ist in der Datei %3!s!, Zeile %4!d!, der Fehler %2!d! aufgetreten:\n\n%5!s!";
const char kGermanNotASetup[] =
    "Dieses Programm ist kein vollständiges Setup: Es enthält kein Installationspaket, das es installieren kann. "
    "Laden Sie das Programm erneut herunter und führen Sie die neue Kopie aus.";
const char kGermanWow64Question[] =
    "Diese Datei ist die x86-Version (32-bit), Ihr Windows ist jedoch die x64-Version (64-bit). Es wird empfohlen, "
    "die x64-Version (64-bit) des Programms zu installieren.\n\nTrotzdem fortfahren?";
const char kGermanMissingRuntime[] =
    "Zum Ausführen von %1 wird ein Java Runtime Environment (JRE) oder Java Development Kit (JDK) benötigt.";
const char kGermanSearchHeading[] = "Durchsuchte Orte, in dieser Reihenfolge:";
const char kGermanCrashPrompt[] = "Hoppla, %1 ist anscheinend abgestürzt!\n\nNeu starten?";

const LanguageCase kLanguages[] = {
    {L"de_DE.UTF-8", MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), kGermanReport, kGermanNotASetup,
     kGermanWow64Question, kGermanMissingRuntime, kGermanSearchHeading, kGermanCrashPrompt},
    {L"de_AT.UTF-8", MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN_AUSTRIAN), kGermanReport,
     kGermanNotASetup, kGermanWow64Question, kGermanMissingRuntime, kGermanSearchHeading, kGermanCrashPrompt},
    {L"ru_RU.UTF-8", MAKELANGID(LANG_RUSSIAN, SUBLANG_RUSSIAN_RUSSIA),
     "Программа %1!s! обнаружила ошибку %2!d! в файле %3!s! в строке %4!d!:\n\n%5!s!",
     "Эта программа не является полным установщиком: в ней нет установочного пакета, который она могла бы "
     "установить. Скачайте программу заново и запустите новую копию.",
     "Этот файл — версия x86 (32-bit), а используемая версия Windows — x64 (64-bit). Рекомендуется установить "
     "версию программы x64 (64-bit).\n\nВсё равно продолжить?",
     "Для запуска %1 необходима среда Java Runtime Environment (JRE) или Java Development Kit (JDK).",
     "Места поиска, в порядке проверки:",
     "Ой, похоже, программа %1 аварийно завершилась!\n\nЗапустить её снова?"},
    {L"ja_JP.UTF-8", MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN),
     "%1!s! で、ファイル %3!s! の %4!d! 行目でエラー %2!d! が発生しました:\n\n%5!s!",
     "このプログラムは完全なセットアップではありません。インストールできるインストール パッケージが含まれていません。"
     "プログラムをもう一度ダウンロードし、新しいコピーを実行してください。",
     "このファイルは x86 (32-bit) 版ですが、お使いの Windows は x64 (64-bit) 版です。このプログラムの x64 (64-bit) "
     "版をインストールすることをお勧めします。\n\nこのまま続行しますか?",
     "%1 を実行するには、Java Runtime Environment (JRE) または Java Development Kit (JDK) が必要です。",
     "次の場所をこの順序で検索しました:",
     "おっと、%1 がクラッシュしたようです。\n\nもう一度起動しますか?"},
    {L"sv_SE.UTF-8", MAKELANGID(LANG_SWEDISH, SUBLANG_SWEDISH),
     "%1!s! has encountered error %2!d! in file %3!s! at line %4!d!:\n\n%5!s!",
     "This program is not a complete setup: it carries no installation package that it can install. Download the "
     "program again and run the new copy.",
     "The version of this file is x86 (32-bit) and the version of Windows you're running is x64 (64-bit). It is "
     "recommended to install the x64 (64-bit) version of the program.\n\nContinue anyway?",
     "A Java Runtime Environment (JRE) or Java Development Kit (JDK) must be available in order to run %1.",
     "Places searched, in this order:", "Ouch, it seems %1 has crashed!\n\nRelaunch it?"},
};

// `format` filled with `inserts` as the programs fill it (FormatMessage,
// which writes each line feed as CR LF), in UTF-8.
std::string formatted(const char* format, const std::vector<DWORD_PTR>& inserts)
{
    std::wstring wide = wide_of(format);
    wchar_t* text = nullptr;
    if (!FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                        wide.c_str(), 0, 0, reinterpret_cast<LPWSTR>(&text), 0,
                        reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(inserts.data()))))
        return "<cannot format " + std::string(format) + ">";
    std::string out = utf8_of(text);
    LocalFree(text);
    return out;
}

// The system's text for `code` in `language`.
std::wstring system_text(DWORD code, LANGID language)
{
    wchar_t* text = nullptr;
    if (!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code, language,
                        reinterpret_cast<LPWSTR>(&text), 0, nullptr))
        return L"<no system text in language " + std::to_wstring(language) + L">";
    std::wstring copy = text;
    LocalFree(text);
    return copy;
}


// Whether `text` is `paragraph`, alone or followed by more paragraphs
// whose rest then holds `then`.
::testing::AssertionResult opens_with(const std::string& text, const std::string& paragraph, const char* then)
{
    if (text == paragraph)
        return ::testing::AssertionSuccess();
    if (text.compare(0, paragraph.size(), paragraph) != 0)
        return ::testing::AssertionFailure() << "\"" << text << "\" does not open with \"" << paragraph << "\"";
    std::string rest = text.substr(paragraph.size());
    bool apart = paragraph.back() == '\n' || rest.compare(0, 2, "\r\n") == 0;
    if (!apart || rest.find(then) == std::string::npos)
        return ::testing::AssertionFailure() << "after \"" << paragraph << "\" comes \"" << rest << "\", without \""
                                             << then << "\"";
    return ::testing::AssertionSuccess();
}

class Language : public testing::Test {
protected:
    void SetUp() override
    {
        wchar_t lang[64] = {};
        GetEnvironmentVariableW(L"LANG", lang, 64);
        for (const LanguageCase& c : kLanguages)
            if (wcscmp(c.lang, lang) == 0)
                case_ = &c;
        ASSERT_NE(case_, nullptr) << "no case for LANG=" << utf8_of(lang);
        ASSERT_EQ(GetUserDefaultUILanguage(), case_->system_language)
            << "Wine did not take LANG=" << utf8_of(lang) << ": is its locale in LOCPATH?";
    }

    ProgramRun run_of(const std::wstring& program)
    {
        ProgramRun run;
        run.application = program;
        run.command_line = quote_argument(program);
        run.unset_environment = {L"QUILLMERE_AUTOUPDATE_INSTALLDIR"};
        return run;
    }

    // The launcher copied alone into a folder, with no runtime anywhere:
    // its runs show the missing-runtime box.
    ProgramRun launcher_run()
    {
        launcher_ = copy_program(L"BrackmoorVC.exe", app_.path(), L"BrackmoorVC.exe");
        EXPECT_FALSE(launcher_.empty());
        return launcher_as_started(launcher_, L"", data_.path(), data_.path() + L"\\runtime.log");
    }

    const LanguageCase* case_ = nullptr;
    TemporaryDirectory app_, data_;
    std::wstring launcher_;
};

TEST_F(Language, SetupReportsItsErrorWithTheSystemsTextInTheLanguage)
{
    const LanguageCase& c = *case_;
    std::string recorded = recorded_by_setup(test_directory() + L"\\setup.exe", L"install", {});
    ASSERT_EQ(recorded.substr(0, recorded.find('@')), std::to_string(kNoPayload)) << recorded;
    int line = recorded_line(recorded);
    std::vector<const char*> answers = {"OK"};
    if (under_wow64())
        answers = {"Yes", "OK"};
    CompletedRun done = run_program(run_of(test_directory() + L"\\setup.exe"), answers);
    ASSERT_TRUE(done.ended) << done.failure;
    std::wstring system = system_text(kNoPayload, c.system_language);
    std::string report = formatted(c.report, {reinterpret_cast<DWORD_PTR>(L"setup"), kNoPayload,
                                              reinterpret_cast<DWORD_PTR>(L"setup.cpp"), static_cast<DWORD_PTR>(line),
                                              reinterpret_cast<DWORD_PTR>(system.c_str())});
    // The system's text ends with its own line break; a next step follows
    // it as a paragraph of its own.
    EXPECT_TRUE(opens_with(done.boxes.back().text, report, c.not_a_setup));
    EXPECT_EQ(done.boxes.back().caption, "setup");
}

TEST_F(Language, ThirtyTwoBitSetupAsksItsQuestionInTheLanguage)
{
    if (!under_wow64())
        GTEST_SKIP() << "only the 32-bit setup under WOW64 asks";
    CompletedRun done = run_program(run_of(test_directory() + L"\\setup.exe"), {"Yes", "OK"});
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.boxes[0].text, case_->wow64_question);
    EXPECT_EQ(done.boxes[0].buttons, (std::vector<std::string>{"Yes", "No"}));
}

#ifdef BRACKMOOR_HAS_LAUNCHER
TEST_F(Language, LauncherWithoutARuntimeSaysSoInTheLanguage)
{
    const LanguageCase& c = *case_;
    CompletedRun done = run_program(launcher_run(), {"OK"});
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.boxes[0].caption, utf8_of(launcher_));
    EXPECT_TRUE(opens_with(done.boxes[0].text, formatted(c.missing_runtime, {reinterpret_cast<DWORD_PTR>(kProduct)}),
                           c.search_heading));
}

TEST_F(Language, LauncherOffersTheRelaunchInTheLanguage)
{
    ProgramRun run = launcher_run();
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kClientJvm));
    std::wstring counter = data_.path() + L"\\crashes.txt";
    ASSERT_TRUE(write_file(counter, "1"));
    run.set_environment.push_back({L"JVM_CRASHES", counter});
    CompletedRun done = run_program(run, {"No"});
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.boxes[0].text, formatted(case_->crash_prompt, {reinterpret_cast<DWORD_PTR>(kProduct)}));
    EXPECT_EQ(done.boxes[0].buttons, (std::vector<std::string>{"Yes", "No"}));
}
#endif

}  // namespace
