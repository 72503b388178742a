// The error report's decisions that show no box, and the program's names.
#include <gtest/gtest.h>

#include "error_report.h"
#include "program_name.h"
#include "setup_run.h"

TEST(ErrorReportDecision, NoBoxForACodeWithoutSystemTextOrInAQuietRun)
{
    SetupRun run;
    // No message for a code of the customer range. (A message with inserts
    // is shown as it is: setup_report_test sees its box.)
    EXPECT_EQ(show_error_report(&run, 0x2000ABCDu), 0x2000ABCDu);
    run.quiet = true;
    EXPECT_EQ(show_error_report(&run, ERROR_BAD_EXE_FORMAT), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    EXPECT_EQ(show_error_report(&run, ERROR_ACCESS_DENIED), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(ProgramNames, FileNameAndTitleOfTheRunningProgram)
{
    EXPECT_STREQ(program_file_name(), "error_report_test.exe");
    EXPECT_STREQ(program_title(), "error_report_test");
    // Released, they are read again when asked for.
    release_program_names();
    EXPECT_STREQ(program_title(), "error_report_test");
    EXPECT_STREQ(program_file_name(), "error_report_test.exe");
    release_program_names();
}
