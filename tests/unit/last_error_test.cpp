// The last-error record keeps its own copy of the file name.
#include <gtest/gtest.h>

#include <string>

#include "last_error.h"

TEST(LastError, RecordsAllThreeFieldsWithANameOfItsOwn)
{
    std::string name = "first_file.cpp";
    last_error_set(5, name.c_str(), 10);
    name[0] = 'X';  // the record holds a copy
    EXPECT_EQ(last_error_code(), 5u);
    EXPECT_STREQ(last_error_file(), "first_file.cpp");
    EXPECT_EQ(last_error_line(), 10);

    last_error_set(87, "short.cpp", -3);
    EXPECT_STREQ(last_error_file(), "short.cpp");
    EXPECT_EQ(last_error_code(), 87u);
    EXPECT_EQ(last_error_line(), -3);

    // Longer than the name now held, though not than the first.
    last_error_set(2, "a_rather_longer_file_name.cpp", 7);
    EXPECT_STREQ(last_error_file(), "a_rather_longer_file_name.cpp");
    last_error_set(0, "", 0);
    EXPECT_STREQ(last_error_file(), "");
    EXPECT_EQ(last_error_code(), 0u);
}

TEST(LastError, AFailureRecordedWithoutAHintClearsTheHintOfTheOneBefore)
{
    last_error_set(29, "setup.cpp", 40, 3);
    EXPECT_EQ(last_error_hint(), 3u);
    // A later failure of another cause must not offer the earlier one's next step.
    last_error_set(29, "setup.cpp", 41);
    EXPECT_EQ(last_error_hint(), 0u);
    EXPECT_EQ(last_error_line(), 41);
}
