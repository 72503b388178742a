// How setup reads its command line and environment: run modes, flags and
// the exact installer properties, through setup-probe, which runs setup's
// own reading on its own command line.
#include <gtest/gtest.h>

#include <string>

#include "programs.h"

namespace {

// Serves both as the environment variable the tests set or remove and as the property name setup
// is expected to write, spelled out again in the table's expected texts.
const wchar_t kVariable[] = L"QUILLMERE_AUTOUPDATE_INSTALLDIR";
// Null removes the variable, while L"" sets it to an empty value; VariableEmpty relies on the
// difference, since an empty value is expected to leave something recorded.
const wchar_t* const kUnset = nullptr;
const char kNotRecorded[] = "none";
// A marker for the table alone: the test turns it into "not none" and does not compare it with the
// probe's output.
const char kRecordedAny[] = "any";  // something recorded, whatever its code

// One command line and environment with the outcome expected of them. The texts are kept as bare
// pointers, so whatever they point to must outlive the cases.
struct LineCase {
    const char* name;
    const wchar_t* arguments;  // after the probe's quoted path and one space; null: the program path alone
    const wchar_t* variable;   // QUILLMERE_AUTOUPDATE_INSTALLDIR, or null for unset
    // Compared as one text: "1100" means wait_parent and allow_elevation are set, quiet and xzdec
    // are not.
    const char* flags;         // wait_parent, allow_elevation, quiet, xzdec as four digits
    // "absent" and "" are different results: a plain run has no properties at all, while --quiet
    // alone gives an empty property text.
    const char* properties;    // UTF-8, or "absent"
    const char* recorded;      // "none", "any" or "<code>"
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of LineCase;
// without it a failing case would be printed as raw bytes.
void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.name;
}

// Runs setup-probe once with exactly `command_line` and fills `rows` from the file it writes.
// Returns an empty text on success; otherwise the failure, with `rows` left untouched, so callers
// must check the result before they look at a row.
std::string probe(const std::wstring& command_line, const wchar_t* variable,
                  std::vector<std::pair<std::string, std::string>>* rows)
{
    TemporaryDirectory temp;
    std::wstring output = temp.path() + L"\\probe.txt";
    ProgramRun run;
    run.command_line = command_line;
    // Named separately from the command line, which a test may shape freely, even with an option
    // glued to the quoted path.
    run.application = test_directory() + L"\\setup-probe.exe";
    run.set_environment = {{L"SETUP_PROBE_OUTPUT", output}};
    // The null case removes the variable explicitly, so that one set in the environment of the
    // test run itself cannot switch a case to update mode.
    if (variable != nullptr)
        run.set_environment.push_back({kVariable, variable});
    else
        run.unset_environment = {kVariable};
    CompletedRun done = run_program(run, {}, 30000);
    if (!done.ended)
        return done.failure;
    *rows = read_key_values(output);
    return {};
}

// Ends at the closing quote without a blank: callers add the separator themselves, or leave it out
// on purpose.
std::wstring probe_path()
{
    return quote_argument(test_directory() + L"\\setup-probe.exe");
}

class CommandLine : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLine, GivesTheOptionsAndProperties)
{
    const LineCase& c = GetParam();
    std::wstring line = probe_path();
    // With null the line ends right after the path, without even a trailing blank; OnlyBlanks
    // covers the line that has blanks and nothing else.
    if (c.arguments != nullptr)
        line += std::wstring(L" ") + c.arguments;
    std::vector<std::pair<std::string, std::string>> rows;
    std::string failure = probe(line, c.variable, &rows);
    // Stops here on a failed run, as the checks below would then report missing rows and hide the
    // cause.
    ASSERT_EQ(failure, "");
    EXPECT_EQ(value_of(rows, "result"), "0");
    // The order of the rows must match the digits in LineCase::flags.
    std::string flags = value_of(rows, "wait_parent") + value_of(rows, "allow_elevation") + value_of(rows, "quiet") +
                        value_of(rows, "xzdec");
    EXPECT_EQ(flags, c.flags) << "wait_parent, allow_elevation, quiet, xzdec";
    EXPECT_EQ(value_of(rows, "properties"), c.properties);
    std::string recorded = value_of(rows, "recorded");
    // Converted to std::string because comparing the bare pointers would compare addresses, not
    // texts.
    if (std::string(c.recorded) == kRecordedAny)
        EXPECT_NE(recorded, kNotRecorded);
    else if (std::string(c.recorded) == kNotRecorded)
        EXPECT_EQ(recorded, kNotRecorded);
    else
        EXPECT_EQ(recorded.substr(0, recorded.find('@')), c.recorded);
}

// Both sides of the length limit: 260 characters are accepted and become the property, 261 leave
// plain mode with code 8 recorded. They are namespace-scope constants because the cases hold their
// c_str() pointers.
const std::wstring k260(260, L'd');
const std::wstring k261(261, L'd');
const std::string k260Property = "QUILLMERE_AUTOUPDATE_INSTALLDIR=\"" + std::string(260, 'd') + "\"";

// In update mode one argument is the directory, of two the second is taken, and three give no
// property: "first C:\Dir" yields C:\Dir, "a b c" yields absent. Option words count in one order,
// wait-parent, then quiet or allow-elevation, then xzdec after quiet; a word out of turn is
// ordinary text. So --allow-elevation --wait-parent makes "--wait-parent" the directory, and
// --xzdec --quiet passes "--quiet" on as a property.
INSTANTIATE_TEST_SUITE_P(
    Modes, CommandLine,
    testing::Values(
        // Plain mode.
        LineCase{"Nothing", nullptr, kUnset, "0000", "absent", kNotRecorded},
        LineCase{"OnlyBlanks", L"   ", kUnset, "0000", "absent", kNotRecorded},
        // Update mode from the environment.
        LineCase{"VariableWithBlanks", nullptr, L"C:\\Two Words\\App", "0100",
                 "QUILLMERE_AUTOUPDATE_INSTALLDIR=\"C:\\Two Words\\App\"", kNotRecorded},
        LineCase{"VariableAlreadyQuoted", nullptr, L"\"C:\\Two Words\\App\"", "0100",
                 "QUILLMERE_AUTOUPDATE_INSTALLDIR=\"C:\\Two Words\\App\"", kNotRecorded},
        LineCase{"VariableTwoArguments", nullptr, L"\"first\" \"C:\\The Dir\"", "0100",
                 "QUILLMERE_AUTOUPDATE_INSTALLDIR=\"C:\\The Dir\"", kNotRecorded},
        LineCase{"VariableThreeArguments", nullptr, L"\"a\" \"b\" \"c\"", "0100", "absent", kNotRecorded},
        LineCase{"VariableEmpty", nullptr, L"", "0000", "absent", kRecordedAny},
        LineCase{"Variable260", nullptr, k260.c_str(), "0100", k260Property.c_str(), kNotRecorded},
        LineCase{"Variable261", nullptr, k261.c_str(), "0000", "absent", "8"},
        LineCase{"WaitParentWithVariable", L"--wait-parent", L"C:\\App", "1100",
                 "QUILLMERE_AUTOUPDATE_INSTALLDIR=\"C:\\App\"", kNotRecorded},
        // Update mode from the argument.
        LineCase{"AllowElevationAlone", L"--allow-elevation", L"C:\\Ignored", "0100", "absent", kNotRecorded},
        LineCase{"AllowElevationQuotedDirectory", L"--allow-elevation \"C:\\Program Files\\Brackmoor VC\"", kUnset,
                 "0100", "QUILLMERE_AUTOUPDATE_INSTALLDIR=\"C:\\Program Files\\Brackmoor VC\"", kNotRecorded},
        LineCase{"AllowElevationTwoArguments", L"--allow-elevation first C:\\Dir", kUnset, "0100",
                 "QUILLMERE_AUTOUPDATE_INSTALLDIR=\"C:\\Dir\"", kNotRecorded},
        LineCase{"AllowElevationThreeArguments", L"--allow-elevation a b c", kUnset, "0100", "absent", kNotRecorded},
        LineCase{"WordsOnlyInTheirOrder", L"--allow-elevation --wait-parent", kUnset, "0100",
                 "QUILLMERE_AUTOUPDATE_INSTALLDIR=\"--wait-parent\"", kNotRecorded},
        LineCase{"WaitParentThenAllowElevation", L"--WAIT-parent --Allow-Elevation C:\\D", kUnset, "1100",
                 "QUILLMERE_AUTOUPDATE_INSTALLDIR=\"C:\\D\"", kNotRecorded},
        // Pass-through mode: the variable is not read.
        LineCase{"QuietIgnoresVariable", L"--quiet", L"C:\\App", "0010", "", kNotRecorded},
        LineCase{"XzdecThenQuiet", L"--xzdec --quiet", kUnset, "0001", "--quiet", kNotRecorded},
        LineCase{"QuietThenXzdec", L"--quiet --xzdec A=1", kUnset, "0011", "A=1", kNotRecorded},
        LineCase{"QuietThenAllowElevation", L"--quiet --allow-elevation C:\\x", kUnset, "0010",
                 "--allow-elevation C:\\x", kNotRecorded},
        LineCase{"WaitParentThenQuiet", L"--wait-parent --quiet A=1", kUnset, "1010", "A=1", kNotRecorded},
        LineCase{"CapitalsAndPrefix", L"--QUIET --xzdecB=2", kUnset, "0011", "B=2", kNotRecorded},
        LineCase{"GluedToTheWord", L"--quietA=1", kUnset, "0010", "A=1", kNotRecorded},
        LineCase{"PropertyAloneWithVariable", L"A=1", L"C:\\App", "0000", "A=1", kNotRecorded},
        LineCase{"QuotedValues",
                 L"--quiet   INSTALLDIR=\"C:\\Two Words\\X\"  \"NESTED=\"v w\"\" \"\"a b\"\" \"whole arg\"", kUnset,
                 "0010", "INSTALLDIR=\"C:\\Two Words\\X\" NESTED=\"v w\" \"a b\" \"whole arg\"", kNotRecorded},
        LineCase{"EmptyQuotesEndTheList", L"A=1 \"\" B=2", kUnset, "0000", "A=1", kNotRecorded},
        LineCase{"PassedInstallDirProperty", L"QUILLMERE_AUTOUPDATE_INSTALLDIR=\"C:\\x y\"", kUnset, "0000",
                 "QUILLMERE_AUTOUPDATE_INSTALLDIR=\"C:\\x y\"", kNotRecorded}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// The probe has no UTF-8 code page entry: it runs in 1252, where "Ā"
// would best-fit to "A" and "Ж" become "?". Such a text is not read at all.
TEST(CommandLine, ATextOutsideTheAnsiCodePageFailsWithoutProperties)
{
    std::vector<std::pair<std::string, std::string>> rows;
    // The probe itself still ends normally and writes its rows, so the failure text is empty;
    // setup's refusal shows in the "result" row.
    ASSERT_EQ(probe(probe_path() + L" --quiet NAME=\u0100\u0416", kUnset, &rows), "");
    EXPECT_EQ(value_of(rows, "result"), std::to_string(ERROR_NO_UNICODE_TRANSLATION));
    // Absent and not empty, although --quiet alone would give an empty text: nothing of the line
    // is used, not even the part before the unreadable characters.
    EXPECT_EQ(value_of(rows, "properties"), "absent");
    std::string recorded = value_of(rows, "recorded");
    // The recorded text carries more after an '@'; the part before it is the code.
    EXPECT_EQ(recorded.substr(0, recorded.find('@')), std::to_string(ERROR_NO_UNICODE_TRANSLATION));
}

// The glued --quiet counts as part of the program path, so quiet stays 0 and the arguments begin
// at A=1. In the case GluedToTheWord the blank after the path is there, and --quietA=1 does set
// quiet.
TEST(CommandLine, QuotedProgramPathGluedToOptionsPassesThemOver)
{
    std::wstring line = probe_path() + L"--quiet A=1";
    std::vector<std::pair<std::string, std::string>> rows;
    ASSERT_EQ(probe(line, kUnset, &rows), "");
    EXPECT_EQ(value_of(rows, "quiet"), "0");
    EXPECT_EQ(value_of(rows, "properties"), "A=1");
}

}  // namespace
