// Both programs' boxes in the user's display language, as Wine takes it
// from LANG: German, Russian and Japanese (three scripts); German and
// French of regions the tables do not name (the language's own table); languages
// without a table of their own, near one that has (Portuguese of Portugal,
// Chinese of Taiwan) or not (Swedish), which get English. Each box is
// whole in one language: the system's texts inside it come in the
// language of the program's table, not in the user's when the table is
// another one's.
//
// The programs without the UTF-8 code page show Japanese and Russian on a
// system whose ANSI code page (1252) has neither script: Wine takes the
// display language from LC_MESSAGES and the code page from LANG, as
// Windows 7 to 10 1809 with a language pack on a Western system locale.
//
// A Wine program takes its language from the environment Wine itself was
// started in, and passes it on to the programs it starts, whatever LANG
// their environment holds. So this test program runs once per language,
// with LANG, LC_MESSAGES (and LOCPATH, where the C library finds the
// locales built for the tests) set by ctest, and takes the case of its own
// language.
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
    const wchar_t* lang;         // LANG
    const wchar_t* lc_messages;  // LC_MESSAGES, "" for none
    LANGID system_language;      // the user's display language under them
    LANGID text_language;        // the table the programs show it with
    bool legacy_code_page;       // the builds without the UTF-8 code page, in code page 1252
    // The texts the programs show, as their string tables hold them.
    const char* report;         // setup's error report
    const char* not_a_setup;    // its next step for a setup without a package
    const char* wow64_question; // the 32-bit setup's question under WOW64
    const char* missing_runtime;
    const char* search_heading; // the missing-runtime box's list of places
    const char* crash_prompt;
    const char* crash_report;   // the paragraph after it that names HotSpot's crash report
};

constexpr LANGID kGermanTable = MAKELANGID(LANG_GERMAN, SUBLANG_NEUTRAL);
constexpr LANGID kFrenchTable = MAKELANGID(LANG_FRENCH, SUBLANG_NEUTRAL);
constexpr LANGID kEnglishTable = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

const char kGermanReport[] = "Bei %1!s! ist der Fehler %2!d! aufgetreten (Quelldatei %3!s!, Zeile %4!d!):\n\n%5!s!";
const char kGermanNotASetup[] =
    "Dieses Programm ist kein vollständiges Setup, denn es enthält kein installierbares Paket. Laden Sie das "
    "Programm erneut herunter, und führen Sie die neu heruntergeladene Datei aus.";
const char kGermanWow64Question[] =
    "Diese Datei ist die x86-Version (32-Bit), Ihr Windows ist jedoch die x64-Version (64-Bit). Es wird empfohlen, "
    "die x64-Version (64-Bit) des Programms zu installieren.\n\nTrotzdem fortfahren?";
const char kGermanMissingRuntime[] =
    "Zum Ausführen von %1 wird ein Java Runtime Environment (JRE) oder Java Development Kit (JDK) benötigt.";
const char kGermanSearchHeading[] = "Durchsuchte Speicherorte, in dieser Reihenfolge:";
const char kGermanCrashPrompt[] = "Hoppla, %1 ist anscheinend abgestürzt!\n\nNeu starten?";
const char kGermanCrashReport[] =
    "Die Java-Laufzeitumgebung hat einen Absturzbericht geschrieben:\n%1!s!\nBitte senden Sie diese Datei an den Support.";

const char kRussianReport[] = "Программа %1!s! обнаружила ошибку %2!d! в файле %3!s! в строке %4!d!:\n\n%5!s!";
const char kRussianNotASetup[] =
    "Эта программа не является полным установщиком: в ней нет установочного пакета, который она могла бы "
    "установить. Скачайте программу заново и запустите новую копию.";
const char kRussianWow64Question[] =
    "Этот файл — 32-разрядная версия (x86), а используемая версия Windows — 64-разрядная (x64). Рекомендуется "
    "установить 64-разрядную версию программы (x64).\n\nВсё равно продолжить?";
const char kRussianMissingRuntime[] =
    "Для запуска %1 требуется Java Runtime Environment (JRE) или Java Development Kit (JDK).";
const char kRussianSearchHeading[] = "Места поиска, в порядке проверки:";
const char kRussianCrashPrompt[] = "Похоже, программа %1 аварийно завершилась.\n\nЗапустить её снова?";
const char kRussianCrashReport[] =
    "Среда выполнения Java записала отчёт о сбое:\n%1!s!\nОтправьте этот файл в службу поддержки.";

const char kJapaneseReport[] = "%1!s! でエラー %2!d! が発生しました (ファイル %3!s!、%4!d! 行目)。\n\n%5!s!";
const char kJapaneseNotASetup[] =
    "このプログラムにはインストールするパッケージが含まれていないため、セットアップを実行できません。"
    "プログラムをもう一度ダウンロードし、ダウンロードしたファイルを実行してください。";
const char kJapaneseWow64Question[] =
    "このファイルは x86 (32\u00a0ビット) 版ですが、お使いの Windows は x64 (64\u00a0ビット) 版です。このプログラムの "
    "x64 (64\u00a0ビット) 版をインストールすることをお勧めします。\n\nこのまま続行しますか?";
const char kJapaneseMissingRuntime[] =
    "%1 を実行するには、Java Runtime Environment (JRE) または Java Development Kit (JDK) が必要です。";
const char kJapaneseSearchHeading[] = "次の場所をこの順序で検索しました:";
const char kJapaneseCrashPrompt[] = "%1 が予期せず終了したようです。\n\nもう一度起動しますか?";
const char kJapaneseCrashReport[] =
    "Java ランタイムがクラッシュ レポートを書き込みました:\n%1!s!\nこのファイルをサポートに送ってください。";

const char kFrenchReport[] =
    "L'erreur %2!d! s'est produite dans %1!s! (fichier %3!s!, ligne %4!d!)\u00a0:\n\n%5!s!";
const char kFrenchNotASetup[] =
    "Ce programme n'est pas un programme d'installation complet\u00a0: il ne contient aucun package d'installation "
    "qu'il puisse installer. Téléchargez de nouveau le programme et exécutez la nouvelle copie.";
const char kFrenchWow64Question[] =
    "Ce fichier est la version x86 (32\u00a0bits), alors que la version de Windows utilisée est x64 (64\u00a0bits). "
    "Il est recommandé d'installer la version x64 (64\u00a0bits) du programme.\n\nContinuer quand même\u00a0?";
const char kFrenchMissingRuntime[] =
    "Un Java Runtime Environment (JRE) ou un Java Development Kit (JDK) doit être disponible pour exécuter %1.";
const char kFrenchSearchHeading[] = "Emplacements examinés, dans cet ordre\u00a0:";
const char kFrenchCrashPrompt[] = "Oups, %1 semble avoir planté\u00a0!\n\nLe relancer\u00a0?";
const char kFrenchCrashReport[] =
    "L'environnement d'exécution Java a écrit un rapport sur le plantage\u00a0:\n%1!s!\nVeuillez envoyer ce fichier au support.";

const char kEnglishReport[] = "%1!s! has encountered error %2!d! in file %3!s! at line %4!d!:\n\n%5!s!";
const char kEnglishNotASetup[] =
    "This program is not a complete setup: it carries no installation package that it can install. Download the "
    "program again and run the new copy.";
const char kEnglishWow64Question[] =
    "The version of this file is x86 (32-bit) and the version of Windows you're running is x64 (64-bit). It is "
    "recommended to install the x64 (64-bit) version of the program.\n\nContinue anyway?";
const char kEnglishMissingRuntime[] =
    "A Java Runtime Environment (JRE) or Java Development Kit (JDK) must be available in order to run %1.";
const char kEnglishSearchHeading[] = "Places searched, in this order:";
const char kEnglishCrashPrompt[] = "Ouch, it seems %1 has crashed!\n\nRelaunch it?";
const char kEnglishCrashReport[] =
    "The Java runtime wrote a report of the crash:\n%1!s!\nPlease send this file to support.";

#define BRACKMOOR_TEXTS(language)                                                                                 \
    k##language##Report, k##language##NotASetup, k##language##Wow64Question, k##language##MissingRuntime,         \
        k##language##SearchHeading, k##language##CrashPrompt, k##language##CrashReport

const LanguageCase kLanguages[] = {
    {L"de_DE.UTF-8", L"", MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), kGermanTable, false, BRACKMOOR_TEXTS(German)},
    {L"de_AT.UTF-8", L"", MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN_AUSTRIAN), kGermanTable, false,
     BRACKMOOR_TEXTS(German)},
    {L"de_CH.UTF-8", L"", MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN_SWISS), kGermanTable, false, BRACKMOOR_TEXTS(German)},
    {L"fr_CA.UTF-8", L"", MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH_CANADIAN), kFrenchTable, false,
     BRACKMOOR_TEXTS(French)},
    {L"ru_RU.UTF-8", L"", MAKELANGID(LANG_RUSSIAN, SUBLANG_RUSSIAN_RUSSIA), MAKELANGID(LANG_RUSSIAN, SUBLANG_NEUTRAL),
     false, BRACKMOOR_TEXTS(Russian)},
    {L"ja_JP.UTF-8", L"", MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN),
     MAKELANGID(LANG_JAPANESE, SUBLANG_NEUTRAL), false, BRACKMOOR_TEXTS(Japanese)},
    {L"en_US.UTF-8", L"ja_JP.UTF-8", MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN),
     MAKELANGID(LANG_JAPANESE, SUBLANG_NEUTRAL), true, BRACKMOOR_TEXTS(Japanese)},
    {L"en_US.UTF-8", L"ru_RU.UTF-8", MAKELANGID(LANG_RUSSIAN, SUBLANG_RUSSIAN_RUSSIA),
     MAKELANGID(LANG_RUSSIAN, SUBLANG_NEUTRAL), true, BRACKMOOR_TEXTS(Russian)},
    {L"sv_SE.UTF-8", L"", MAKELANGID(LANG_SWEDISH, SUBLANG_SWEDISH), kEnglishTable, false, BRACKMOOR_TEXTS(English)},
    {L"pt_PT.UTF-8", L"", MAKELANGID(LANG_PORTUGUESE, SUBLANG_PORTUGUESE), kEnglishTable, false,
     BRACKMOOR_TEXTS(English)},
    {L"zh_TW.UTF-8", L"", MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_TRADITIONAL), kEnglishTable, false,
     BRACKMOOR_TEXTS(English)},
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

// The system's text for `code` in `language`, its insert `file` where it
// has one.
std::wstring system_text(DWORD code, LANGID language, const wchar_t* file = L"")
{
    wchar_t* text = nullptr;
    DWORD_PTR inserts[1] = {reinterpret_cast<DWORD_PTR>(file)};
    if (!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                        nullptr, code, language, reinterpret_cast<LPWSTR>(&text), 0,
                        reinterpret_cast<va_list*>(inserts)))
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
        wchar_t lang[64] = {}, messages[64] = {};
        GetEnvironmentVariableW(L"LANG", lang, 64);
        GetEnvironmentVariableW(L"LC_MESSAGES", messages, 64);
        for (const LanguageCase& c : kLanguages)
            if (wcscmp(c.lang, lang) == 0 && wcscmp(c.lc_messages, messages) == 0)
                case_ = &c;
        ASSERT_NE(case_, nullptr) << "no case for LANG=" << utf8_of(lang) << " LC_MESSAGES=" << utf8_of(messages);
        ASSERT_EQ(GetUserDefaultUILanguage(), case_->system_language)
            << "Wine did not take LANG=" << utf8_of(lang) << " LC_MESSAGES=" << utf8_of(messages)
            << ": is its locale in LOCPATH?";
        if (case_->legacy_code_page) {
            ASSERT_EQ(GetACP(), 1252u) << "the code page has the display language's script";
        }
    }

    // setup, as built or without the UTF-8 code page, named setup.exe.
    std::wstring setup_program()
    {
        if (!case_->legacy_code_page)
            return test_directory() + L"\\setup.exe";
        std::wstring copy = copy_program(L"setup-legacy-cp.exe", app_.path(), L"setup.exe");
        EXPECT_FALSE(copy.empty());
        return copy;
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
        launcher_ = copy_program(case_->legacy_code_page ? L"BrackmoorVC-legacy-cp.exe" : L"BrackmoorVC.exe",
                                 app_.path(), L"BrackmoorVC.exe");
        EXPECT_FALSE(launcher_.empty());
        return launcher_as_started(launcher_, L"", data_.path(), data_.path() + L"\\runtime.log");
    }

    const LanguageCase* case_ = nullptr;
    TemporaryDirectory app_, data_;
    std::wstring launcher_;
};

TEST_F(Language, SetupReportsItsErrorWithTheSystemsTextInTheSameLanguage)
{
    const LanguageCase& c = *case_;
    std::string recorded = recorded_by_setup(test_directory() + L"\\setup.exe", L"install", {});
    ASSERT_EQ(recorded.substr(0, recorded.find('@')), std::to_string(kNoPayload)) << recorded;
    int line = recorded_line(recorded);
    std::vector<const char*> answers = {"OK"};
    if (under_wow64())
        answers = {"Yes", "OK"};
    CompletedRun done = run_program(run_of(setup_program()), answers);
    ASSERT_TRUE(done.ended) << done.failure;
    std::wstring system = system_text(kNoPayload, c.text_language);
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
    CompletedRun done = run_program(run_of(setup_program()), {"Yes", "OK"});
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

// A reason line with a system text: in the table's language too, naming
// the file the code is about.
TEST_F(Language, LauncherGivesTheSystemsReasonInTheSameLanguage)
{
    ProgramRun run = launcher_run();
    std::wstring home = data_.path() + L"\\java";
    ASSERT_TRUE(make_directories(home + L"\\bin\\server"));
    ASSERT_TRUE(write_file(home + L"\\bin\\server\\jvm.dll", "not a library"));
    run.set_environment.push_back({L"JAVA_HOME", home});
    CompletedRun done = run_program(run, {"OK"});
    ASSERT_TRUE(done.ended) << done.failure;
    std::wstring reason = system_text(ERROR_BAD_EXE_FORMAT, case_->text_language, L"bin\\server\\jvm.dll");
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' '))
        reason.pop_back();
    EXPECT_NE(done.boxes[0].text.find(utf8_of(reason)), std::string::npos)
        << done.boxes[0].text << "\nwithout\n" << utf8_of(reason);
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

TEST_F(Language, LauncherNamesTheCrashReportInTheLanguage)
{
    const char* paragraph = case_->crash_report;
    ProgramRun run = launcher_run();
    ASSERT_TRUE(make_java_home(app_.path() + L"\\jre", kClientJvm));
    std::wstring counter = data_.path() + L"\\crashes.txt";
    ASSERT_TRUE(write_file(counter, "1"));
    run.set_environment.push_back({L"JVM_CRASHES", counter});
    run.set_environment.push_back({L"JVM_HS_ERR", L"cwd"});
    CompletedRun done = run_program(run, {"No"});
    ASSERT_TRUE(done.ended) << done.failure;
    std::vector<std::wstring> reports = files_in(app_.path(), L"hs_err_pid*.log");
    ASSERT_EQ(reports.size(), 1u);
    std::wstring report = app_.path() + L"\\" + reports[0];
    EXPECT_EQ(done.boxes[0].text, formatted(case_->crash_prompt, {reinterpret_cast<DWORD_PTR>(kProduct)}) + "\r\n\r\n" +
                                      formatted(paragraph, {reinterpret_cast<DWORD_PTR>(report.c_str())}));
    EXPECT_NE(done.boxes[0].text.find(utf8_of(report)), std::string::npos) << "the report's full path";
}
#endif

}  // namespace
