// The JVM option list in its two forms, and PATH growth.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

#include "application.h"
#include "expected_options.h"
#include "java_start.h"
#include "jvm_options.h"
#include "option_quoting.h"
#include "options_file_text.h"
#include "programs.h"

namespace {

// Builds the option list with build_jvm_options as NUL-separated strings and as one command line,
// and checks the fixed options, those from options files and the room left around the text.
// Expected paths depend on the current directory, so tests that change it restore it straight
// after the build, before any assertion on the result can return early. The last test works on the
// process's PATH, which it saves first and puts back at its end.
std::string native_path()
{
    char full[MAX_PATH + 1];
    GetFullPathNameA("native", MAX_PATH + 1, full, nullptr);
    return full;
}

TEST(JvmOptions, NulFormHoldsSixStringsAndAnEmptyOne)
{
    char* buffer = nullptr;
    int count = 0;
    ASSERT_EQ(build_jvm_options(nullptr, 0, 0, '\0', 0, &buffer, &count), 0u);
    ASSERT_EQ(count, 6);
    std::vector<std::string> options;
    const char* at = buffer;
    // Steps over each string and its NUL, so after six rounds it stands on the empty string that
    // closes the list.
    for (int i = 0; i < count; ++i, at += strlen(at) + 1)
        options.push_back(at);
    EXPECT_EQ(*at, '\0') << "an empty string ends the list";
    EXPECT_EQ(options, expected_jvm_options(native_path()));
    free(buffer);
}

TEST(JvmOptions, CommandLineFormQuotesThePropertiesAndLeavesTheRoomAsked)
{
    char* buffer = nullptr;
    ASSERT_EQ(build_jvm_options(nullptr, 0, 9, ' ', 40, &buffer, nullptr), 0u);
    // The first 9 bytes are the room asked for in front; the text starts behind them.
    std::string text = buffer + 9;
    std::string native = native_path();
    // The class path goes bare and the other five options stand in quotes, even those without a
    // blank. The text ends with a blank, so that the next word can follow directly.
    EXPECT_EQ(text, "-Djava.class.path=lib\\felix.jar;qm-bundles\\qm-launcher.jar;qm-bundles\\util.jar;lib "
                    "\"-Dfelix.config.properties=file:./lib/felix.client.run.properties\" "
                    "\"-Djava.util.logging.config.file=lib/logging.properties\" \"-Djava.library.path=" +
                        native + "\" \"-Djna.library.path=" + native +
                        "\" \"-Dquillmere.QM_HOME_DIR_NAME=Brackmoor VC\" ");
    // The room asked for is there, in front and behind the NUL.
    EXPECT_GE(_msize(buffer), 9 + text.size() + 1 + 40);
    free(buffer);
}

TEST(JvmOptions, TheOptionsFilesOptionsFollowTheSixInBothForms)
{
    // Two strings, each with its written \0; the literal's own NUL then adds an empty one. The
    // count of 2 is passed along with the block.
    static char file_options[] = "-Xmx1g\0-Dq=a \"b\" C:\\x\\\0";
    char* nul_form = nullptr;
    int count = 0;
    DWORD nul_result = build_jvm_options(file_options, 2, 0, '\0', 0, &nul_form, &count);
    char* line = nullptr;
    DWORD line_result = build_jvm_options(file_options, 2, 4, ' ', 3, &line, nullptr);
    ASSERT_EQ(nul_result, 0u);
    ASSERT_EQ(line_result, 0u);

    // The six fixed options and the file's two.
    EXPECT_EQ(count, 8);
    std::vector<std::string> options;
    const char* at = nul_form;
    for (int i = 0; i < count; ++i, at += strlen(at) + 1)
        options.push_back(at);
    EXPECT_EQ(*at, '\0') << "an empty string ends the list";
    std::vector<std::string> expected = expected_jvm_options(native_path());
    expected.push_back("-Xmx1g");
    // In the NUL form the text arrives as it was in the file; escaping belongs to the command line
    // only.
    expected.push_back("-Dq=a \"b\" C:\\x\\");
    EXPECT_EQ(options, expected);

    std::string text = line + 4;
    // The tail begins with the closing quote of the sixth option. -Xmx1g needs no quotes. In the
    // second option the inner quotes are escaped and the final backslash is doubled, or it would
    // escape the closing quote; the backslash in the middle of C:\x stays single.
    std::string tail = "\" -Xmx1g \"-Dq=a \\\"b\\\" C:\\x\\\\\" ";
    // Without this a shorter text would make the subtraction below wrap, and substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    // Three letters and a NUL are four bytes for a trail room of 3: the first letter replaces the
    // old NUL. text is a copy and does not change.
    memcpy(line + 4 + text.size(), "xyz", 4);  // the trail room is there
    free(nul_form);
    free(line);
}

TEST(JvmOptions, ADeepWorkingDirectoryGivesTheRelativeNativeDirectory)
{
    TemporaryDirectory temp;
    wchar_t saved[MAX_PATH + 1];
    GetCurrentDirectoryW(MAX_PATH + 1, saved);
    std::wstring deep = temp.path();
    while (deep.size() < 250) {
        deep += L"\\deeper-and-deeper";
        ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
    }
    ASSERT_TRUE(SetCurrentDirectoryW(deep.c_str()));
    char* buffer = nullptr;
    int count = 0;
    DWORD result = build_jvm_options(nullptr, 0, 0, '\0', 0, &buffer, &count);
    // Restored before the assertion, which would otherwise leave the following tests in this
    // directory. Windows also does not remove a directory while it is a process's current one.
    SetCurrentDirectoryW(saved);
    ASSERT_EQ(result, 0u);
    const char* option = buffer;
    // Skips the class path and the two file properties to reach the fourth option.
    for (int i = 0; i < 3; ++i)
        option += strlen(option) + 1;
    EXPECT_STREQ(option, "-Djava.library.path=native");
    EXPECT_STREQ(option + strlen(option) + 1, "-Djna.library.path=native");
    free(buffer);
}

// The arithmetic of kOptionsFilesMaxCommandLineBytes, on the real list.
TEST(JvmOptions, AtTheirLongestTheOptionsLeaveRoomForTheArgumentsTheyPromise)
{
    // A working directory that makes the native directory MAX_PATH long,
    // the longest full path the list carries.
    TemporaryDirectory temp;
    wchar_t saved[MAX_PATH + 1];
    GetCurrentDirectoryW(MAX_PATH + 1, saved);
    // 260 less the 7 characters of "\native" is 253.
    const size_t wanted = MAX_PATH - strlen("\\native");
    std::wstring deep = temp.path();
    while (deep.size() < wanted) {
        size_t left = wanted - deep.size();
        // Adds 41 characters while more than 60 are missing, then exactly the rest. A long step
        // leaves at least 20, so the last name is not empty: 100 missing becomes 59, then a
        // backslash and 58 letters end on the mark.
        deep += L"\\" + std::wstring(left > 60 ? 40 : left - 1, L'd');
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr)) << deep.size();
    }
    ASSERT_TRUE(SetCurrentDirectoryW(deep.c_str()));

    // Options files that take all they may: quotes and backslashes counted
    // as they are written.
    std::string texts[4] = {"-Dq=say \"hi\" C:\\Two Words\\", "-Dp2=", "-Dp3=", "-Dp4="};
    size_t length = 0;
    for (std::string& text : texts)
        length += quoted_option_length(text.c_str()) + 1;
    // Each x costs one byte on the command line, as it needs neither quotes nor escapes, so the
    // padding brings the sum to the limit exactly. The four texts must start below the limit, or
    // the difference would wrap.
    texts[3].append(kOptionsFilesMaxCommandLineBytes - length, 'x');
    std::string block;
    length = 0;
    for (const std::string& text : texts) {
        block += text + '\0';
        length += quoted_option_length(text.c_str()) + 1;
    }
    // Measures the padded texts again, so the test fails here if the padding changed how they are
    // quoted.
    ASSERT_EQ(length, kOptionsFilesMaxCommandLineBytes);

    const size_t first_word = MAX_PATH + 3;  // budgeted: a quoted full path and its blank
    char* line = nullptr;
    DWORD result = build_jvm_options(block.c_str(), 4, first_word, ' ', strlen(kMainClass), &line, nullptr);
    SetCurrentDirectoryW(saved);
    ASSERT_EQ(result, 0u);
    std::string options = line + first_word;
    free(line);
    std::string native = utf8_of(deep) + "\\native";
    ASSERT_EQ(native.size(), static_cast<size_t>(MAX_PATH));
    EXPECT_NE(options.find("\"-Djava.library.path=" + native + "\" \"-Djna.library.path=" + native + "\""),
              std::string::npos)
        << options.substr(0, 1200);

    // The whole line without the arguments, the NUL included; the
    // arguments' blank and 15,274 characters fit behind it.
    size_t whole = first_word + options.size() + strlen(kMainClass) + 1;
    // 32,767 characters, the NUL included, is the most CreateProcess takes. That leaves at most
    // 17,492 for whole.
    EXPECT_LE(whole + 1 + 15274, 32767u) << whole;
}

TEST(AppendPathDirectory, AppendsOnceACallAndRefusesAValueThatWouldNotFit)
{
    // PATH belongs to the whole process. The checks below are all EXPECTs, so a failure still
    // reaches the line that restores it.
    wchar_t saved[8192];
    DWORD saved_length = GetEnvironmentVariableW(L"PATH", saved, 8192);
    SetEnvironmentVariableA("PATH", "C:\\one");
    EXPECT_EQ(append_path_directory("C:\\Java Home\\bin"), 0u);
    // The same directory again: it is appended a second time, not recognized as present.
    EXPECT_EQ(append_path_directory("C:\\Java Home\\bin"), 0u);
    char path[4096];
    GetEnvironmentVariableA("PATH", path, sizeof path);
    EXPECT_STREQ(path, "C:\\one;C:\\Java Home\\bin;C:\\Java Home\\bin");

    // 4090 + ";" + 4 characters is 4095, the most that fits; one more is refused.
    std::string full(4090, 'p');
    SetEnvironmentVariableA("PATH", full.c_str());
    EXPECT_EQ(append_path_directory("C:\\x"), 0u);
    full.push_back('p');
    SetEnvironmentVariableA("PATH", full.c_str());
    EXPECT_EQ(append_path_directory("C:\\x"), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    SetEnvironmentVariableA("PATH", nullptr);
    EXPECT_EQ(append_path_directory("C:\\x"), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
    EXPECT_EQ(GetEnvironmentVariableA("PATH", path, sizeof path), 0u) << "an unset PATH stays unset";
    // A null value deletes the variable, so a PATH that was not set before is unset again.
    SetEnvironmentVariableW(L"PATH", saved_length > 0 ? saved : nullptr);
}

}  // namespace
