// When a Java VM that was not created refused options from outside the
// launcher (launcher/outside_options.h): by its result, and by whether its
// words name one of the options files' or the environment's options.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "case_names.h"
#include "outside_options.h"

namespace {

struct RefusalCase {
    const char* name;
    std::vector<std::string> file_options;
    const char* variable;  // set to `value` for the case; null: none
    const char* value;
    jint result;
    const char* words;
    bool refused;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class Refusal : public testing::TestWithParam<RefusalCase> {
protected:
    void SetUp() override
    {
        for (const char* name : {"JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS"})
            SetEnvironmentVariableA(name, nullptr);
    }
    void TearDown() override
    {
        if (GetParam().variable != nullptr)
            SetEnvironmentVariableA(GetParam().variable, nullptr);
    }
};

TEST_P(Refusal, IsTheResultAndTheWordsOfTheOptionsFromOutside)
{
    const RefusalCase& c = GetParam();
    FileJvmOptions options;
    std::string joined;
    for (const std::string& option : c.file_options)
        joined += option + '\0';
    options.options.reset(static_cast<char*>(malloc(joined.size() + 1)));
    ASSERT_TRUE(options.options);
    memcpy(options.options.get(), joined.data(), joined.size());
    options.size = joined.size();
    options.count = static_cast<int>(c.file_options.size());
    if (c.variable != nullptr) {
        ASSERT_TRUE(SetEnvironmentVariableA(c.variable, c.value));
    }
    EXPECT_EQ(vm_refused_outside_options(&options, c.result, c.words), c.refused);
}

// A VM may say nothing of the option it refused.
const char kSaysNothing[] = "";

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    testing::Values(
        RefusalCase{"EinvalWithoutOutsideOptions", {}, nullptr, nullptr, JNI_EINVAL, "Unrecognized option", false},
        RefusalCase{"EinvalNamingAFlag", {"-Dx=1", "-XX:+Foo"}, nullptr, nullptr, JNI_EINVAL,
                    "Unrecognized VM option 'Foo'\n", true},
        RefusalCase{"EinvalNamingNothing", {"-Dx=1"}, nullptr, nullptr, JNI_EINVAL, "", true},
        RefusalCase{"EnomemNamingNothing", {"-Xmx1g"}, nullptr, nullptr, JNI_ENOMEM,
                    "Error occurred during initialization of VM\nCould not reserve enough space for object heap\n",
                    false},
        RefusalCase{"EnomemNamingTheOption", {"-Xmx64g"}, nullptr, nullptr, JNI_ENOMEM,
                    "Invalid maximum heap size: -Xmx64g\n", true},
        RefusalCase{"ErrNamingAFlagWithItsValue", {"-XX:Foo=1"}, nullptr, nullptr, JNI_ERR,
                    "Improperly specified VM option 'Foo=1'\n", true},
        RefusalCase{"ErrNamingAnotherFlagThatBeginsAlike", {"-XX:+FooBar"}, nullptr, nullptr, JNI_ERR,
                    "Unrecognized VM option 'Foo'\n", false},
        RefusalCase{"ErrOfABrokenRuntime", {"-Dx=1"}, nullptr, nullptr, JNI_ERR,
                    "Error occurred during initialization of VM\njava/lang/NoClassDefFoundError: java/lang/Object\n",
                    false},
        RefusalCase{"ErrNamingAToolOption", {}, "JAVA_TOOL_OPTIONS", "-Da=1  -XX:+Bad", JNI_ERR,
                    "Picked up JAVA_TOOL_OPTIONS: -Da=1  -XX:+Bad\nUnrecognized VM option 'Bad'\n", true},
        // HotSpot's notice names every option of the variable, refused or not.
        RefusalCase{"ErrWhoseOnlyMentionIsTheNotice", {}, "JAVA_TOOL_OPTIONS", "-Dfile.encoding=UTF-8", JNI_ERR,
                    "Picked up JAVA_TOOL_OPTIONS: -Dfile.encoding=UTF-8\nError occurred during initialization of "
                    "VM\njava/lang/NoClassDefFoundError: java/lang/Object\n",
                    false},
        RefusalCase{"EinvalWithJavaOptionsOnly", {}, "_JAVA_OPTIONS", "-Xfoo", JNI_EINVAL, kSaysNothing, true},
        // Read by java.exe only: never the in-process VM's refusal.
        RefusalCase{"EinvalWithJdkJavaOptionsOnly", {}, "JDK_JAVA_OPTIONS", "-XX:+Bad", JNI_EINVAL,
                    "Unrecognized VM option 'Bad'\n", false},
        RefusalCase{"EversionNamingTheOption", {"-XX:+Foo"}, nullptr, nullptr, JNI_EVERSION,
                    "Unrecognized VM option 'Foo'\n", false},
        RefusalCase{"EexistNamingTheOption", {"-Xss1m"}, nullptr, nullptr, JNI_EEXIST, "-Xss1m\n", false}),
    PrintedCaseName());

}  // namespace
