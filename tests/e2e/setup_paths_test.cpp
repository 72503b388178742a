// setup.exe where paths and values hold characters outside code page 1252:
// started from such a folder, with its temporary directory and the
// installation directory in one, with such properties; paths that fit in
// 260 characters but not in 260 bytes; and the build without the UTF-8
// code page, which must never act on a path the system changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs.h"
#include "script_paths.h"

namespace {

const wchar_t kPackageKey[] = L"Software\\Brackmoor Test Package";
// Привет, 漢字, Ĝeorge
const wchar_t kProperties[] = L"NOTE=\u041F\u0440\u0438\u0432\u0435\u0442 OTHER=\u6F22\u5B57 THIRD=\u011Ceorge";

std::string recorded_value(const wchar_t* name)
{
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kPackageKey, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return "<absent>";
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, kPackageKey, name, RRF_RT_REG_SZ, nullptr, &value[0], &size) != ERROR_SUCCESS)
        return "<absent>";
    return utf8_of(value.c_str());
}

bool installed() { return recorded_value(L"InstallDir") != "<absent>"; }

std::wstring system_program(const wchar_t* name)
{
    wchar_t directory[MAX_PATH + 1] = {};
    GetSystemDirectoryW(directory, MAX_PATH + 1);
    return std::wstring(directory) + L"\\" + name;
}

void remove_package()
{
    ProgramRun run;
    run.application = system_program(L"msiexec.exe");
    run.command_line = L"msiexec.exe /x " + quote_argument(test_directory() + L"\\test-package.msi") + L" /qn";
    run_program(run, {}, 120000);
    RegDeleteTreeW(HKEY_CURRENT_USER, kPackageKey);
}

class SetupPaths : public testing::Test {
protected:
    void SetUp() override { remove_package(); }
    void TearDown() override { remove_package(); }

    // A quiet run of `program` with TMP and TEMP at `temp`.
    static ProgramRun quiet_run(const std::wstring& program, const std::wstring& temp, const std::wstring& arguments)
    {
        ProgramRun run;
        run.application = program;
        run.command_line = quote_argument(program) + L" --quiet /qn " + arguments;
        run.set_environment = {{L"TMP", temp}, {L"TEMP", temp}};
        run.unset_environment = {L"QUILLMERE_AUTOUPDATE_INSTALLDIR"};
        return run;
    }

    TemporaryDirectory base_;
};

class SetupInScript : public SetupPaths, public testing::WithParamInterface<ScriptCase> {
protected:
    std::wstring folder(const wchar_t* part) { return base_.path() + L"\\" + part + L" " + GetParam().folder; }
};

TEST_P(SetupInScript, InstallsWhereAskedWithTheExactTextAndLeavesNoPackageFile)
{
    std::wstring from = folder(L"download"), temp = folder(L"temp"), target = folder(L"target") + L"\\Brackmoor";
    ASSERT_TRUE(CreateDirectoryW(from.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
    std::wstring program = copy_program(L"setup-test-package.exe", from, L"setup-test-package.exe");
    ASSERT_FALSE(program.empty());
    CompletedRun done = run_program(
        quiet_run(program, temp, std::wstring(kProperties) + L" INSTALLDIR=" + quote_argument(target)), {}, 120000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    EXPECT_EQ(read_file(target + L"\\readme.txt"), "Brackmoor test package: installed by setup.exe.\r\n");
    EXPECT_EQ(recorded_value(L"InstallDir"), utf8_of(target) + "\\");
    EXPECT_EQ(recorded_value(L"Note"), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
    EXPECT_EQ(recorded_value(L"Other"), "\xE6\xBC\xA2\xE5\xAD\x97");
    EXPECT_EQ(recorded_value(L"Third"), "\xC4\x9C" "eorge");
    EXPECT_TRUE(files_in(temp).empty()) << "the package file was left in the temporary directory";
}

TEST_P(SetupInScript, XzdecWritesTheProgramsMsiIntoSuchAFolder)
{
    std::wstring work = folder(L"work");
    ASSERT_TRUE(CreateDirectoryW(work.c_str(), nullptr));
    std::wstring name = std::wstring(GetParam().folder) + L" setup";
    std::wstring program = copy_program(L"setup-test-package.exe", work, name + L".exe");
    ASSERT_FALSE(program.empty());
    ProgramRun run = quiet_run(program, base_.path(), L"");
    run.command_line = quote_argument(program) + L" --xzdec";
    run.working_directory = work;
    CompletedRun done = run_program(run, {}, 60000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    EXPECT_TRUE(read_file(work + L"\\" + name + L".msi") == read_file(test_directory() + L"\\test-package.msi"));
    EXPECT_EQ(files_in(work).size(), 2u);
    EXPECT_FALSE(installed());
}

TEST_P(SetupInScript, TheErrorReportNamesTheProgramByItsTitle)
{
    std::wstring from = folder(L"download");
    ASSERT_TRUE(CreateDirectoryW(from.c_str(), nullptr));
    // установка.exe, and the case's own script
    for (std::wstring title : {std::wstring(L"\u0443\u0441\u0442\u0430\u043D\u043E\u0432\u043A\u0430"),
                               std::wstring(GetParam().folder)}) {
        std::wstring program = copy_program(L"setup.exe", from, title + L".exe");
        ASSERT_FALSE(program.empty());
        ProgramRun run;
        run.application = program;
        run.command_line = quote_argument(program);
        run.unset_environment = {L"QUILLMERE_AUTOUPDATE_INSTALLDIR"};
        BOOL wow64 = FALSE;
        bool asks = IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
        CompletedRun done = run_program(run, asks ? std::vector<const char*>{"Yes", "OK"}
                                                  : std::vector<const char*>{"OK"});
        ASSERT_TRUE(done.ended) << done.failure;
        const MessageBoxSeen& report = done.boxes.back();
        EXPECT_EQ(report.caption, utf8_of(title));
        std::string head = utf8_of(title) + " has encountered error 1813 in file setup.cpp at line ";
        EXPECT_EQ(report.text.substr(0, head.size()), head);
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, SetupInScript, testing::ValuesIn(kScriptCases),
                         [](const testing::TestParamInfo<ScriptCase>& info) { return script_case_name(info.param); });

// 260 characters or fewer, but more than 260 bytes in UTF-8: the temporary
// directory does not fit and is never cut; setup fails with the code of a
// directory that does not fit.
TEST_F(SetupPaths, ATemporaryDirectoryLongerThan260BytesFailsCleanly)
{
    std::wstring temp = long_in_bytes_folder(base_.path(), 1);
    ASSERT_LE(temp.size() + 1, 260u);
    ASSERT_GT(utf8_of(temp).size(), 260u);
    ASSERT_TRUE(CreateDirectoryW(temp.substr(0, temp.find_last_of(L'\\')).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
    CompletedRun done =
        run_program(quiet_run(test_directory() + L"\\setup-test-package.exe", temp, L"NOTE=long"), {}, 120000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_FALSE(installed());
    EXPECT_TRUE(files_in(temp).empty());
    std::wstring parent = temp.substr(0, temp.find_last_of(L'\\'));
    EXPECT_EQ(files_in(parent).size(), 1u) << "nothing was written beside a cut path";
}

// The build without the UTF-8 code page runs in code page 1252 here, as a
// Windows before 1903 does: a temporary directory named with "Ĝ" would be
// "G" to the ANSI functions, an existing, other folder. It is never used,
// and neither are properties 1252 cannot write.
TEST_F(SetupPaths, WithoutUtf8ALookAlikeFolderOrPropertyIsNeverUsed)
{
    std::wstring temp = base_.path() + L"\\\u011Ctemp", decoy = base_.path() + L"\\Gtemp";
    ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(decoy.c_str(), nullptr));
    std::wstring legacy = test_directory() + L"\\setup-test-package-legacy-cp.exe";
    CompletedRun done = run_program(quiet_run(legacy, temp, L"NOTE=plain"), {}, 120000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_FALSE(installed());
    EXPECT_TRUE(files_in(temp).empty());
    EXPECT_TRUE(files_in(decoy).empty()) << "the package was written into the look-alike folder";

    // The options are read from that text too, so the report shows even
    // with --quiet.
    done = run_program(quiet_run(legacy, base_.path(), kProperties), {"OK"}, 120000);
    ASSERT_TRUE(done.ended) << done.failure;
    ASSERT_EQ(done.boxes.size(), 1u);
    std::string head = "setup-test-package-legacy-cp has encountered error 1113 in file setup.cpp at line ";
    EXPECT_EQ(done.boxes[0].text.substr(0, head.size()), head);
    EXPECT_FALSE(installed()) << "properties reached the package changed";

    // What 1252 can write works as before.
    done = run_program(quiet_run(legacy, decoy, L"NOTE=plain"), {}, 120000);
    ASSERT_TRUE(done.ended) << done.failure;
    EXPECT_EQ(done.exit_code, 0u);
    EXPECT_EQ(recorded_value(L"Note"), "plain");
    EXPECT_TRUE(files_in(decoy).empty());
}

}  // namespace
