// What the launcher keeps of a Java VM's words (launcher/vm_output.h): the
// first few KiB in the order printed, whatever the VM prints and from
// however many threads, each message whole or cut at the bound.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "owners.h"
#include "vm_output.h"

namespace {

// Calls the hook as a VM does, with its own va_list.
void print(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vm_output_hook()(stderr, format, arguments);
    va_end(arguments);
}

std::string kept()
{
    std::string text(kVmOutputKept + 1, '\0');
    text.resize(vm_output_copy(&text[0], text.size()));
    return text;
}

class VmOutput : public testing::Test {
protected:
    // What the hook passes on to standard error goes nowhere here.
    void SetUp() override
    {
        saved_ = GetStdHandle(STD_ERROR_HANDLE);
        nul_.reset(CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(nul_.valid());
        SetStdHandle(STD_ERROR_HANDLE, nul_.get());
        vm_output_clear();
    }
    void TearDown() override
    {
        SetStdHandle(STD_ERROR_HANDLE, saved_);
        vm_output_clear();
    }
    HANDLE saved_ = nullptr;
    unique_hfile nul_;
};

TEST_F(VmOutput, KeepsWhatWasPrintedFormattedAndInOrder)
{
    print("Unrecognized VM option '%s'\n", "Foo");
    print("Error: Could not create the Java Virtual Machine.\n");
    print("%d%%\n", 42);
    EXPECT_EQ(kept(), "Unrecognized VM option 'Foo'\nError: Could not create the Java Virtual Machine.\n42%\n");
    vm_output_clear();
    EXPECT_EQ(kept(), "");
}

TEST_F(VmOutput, MegabytesKeepOnlyTheFirstKiB)
{
    std::string line(99, 'x');
    for (int i = 0; i < 20000; ++i)  // 2 MB
        print("%05d %s\n", i, line.c_str());
    std::string text = kept();
    ASSERT_EQ(text.size(), kVmOutputKept);
    EXPECT_EQ(text.substr(0, 6), "00000 ");
    EXPECT_EQ(text.substr(106, 6), "00001 ");
}

TEST_F(VmOutput, AMessageLongerThanOneKiBIsKeptToTheBoundAndACopyToAShortBufferEndsInANul)
{
    std::string long_text(3000, 'y');
    print("%s|%d", long_text.c_str(), 7);
    EXPECT_EQ(kept(), long_text + "|7");
    print("%s", long_text.c_str());
    EXPECT_EQ(kept(), long_text + "|7" + std::string(kVmOutputKept - 3002, 'y'));
    char small[8];
    EXPECT_EQ(vm_output_copy(small, sizeof small), 7u);
    EXPECT_STREQ(small, "yyyyyyy");
    EXPECT_EQ(vm_output_copy(small, 0), 0u);
}

// What goes on to standard error is every message whole.
TEST_F(VmOutput, StandardErrorGetsEveryMessageWhole)
{
    HANDLE read_end = nullptr, write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 1 << 16));
    unique_hfile reader(read_end), writer(write_end);
    SetStdHandle(STD_ERROR_HANDLE, writer.get());
    std::string long_text(6000, 'z');
    print("Unrecognized VM option '%s'\n", "Foo");
    print("%s\n", long_text.c_str());
    SetStdHandle(STD_ERROR_HANDLE, nul_.get());
    writer.reset();
    std::string got;
    char chunk[4096];
    DWORD n = 0;
    while (ReadFile(reader.get(), chunk, sizeof chunk, &n, nullptr) && n > 0)
        got.append(chunk, n);
    EXPECT_EQ(got, "Unrecognized VM option 'Foo'\n" + long_text + "\n");
}

DWORD WINAPI print_lines(void* number)
{
    for (int i = 0; i < 500; ++i)
        print("thread %d line %03d\n", static_cast<int>(reinterpret_cast<intptr_t>(number)), i);
    return 0;
}

TEST_F(VmOutput, ThreadsPrintingAtOnceKeepWholeLinesUpToTheBound)
{
    std::vector<HANDLE> threads;
    for (intptr_t t = 0; t < 8; ++t) {
        HANDLE thread = CreateThread(nullptr, 0, print_lines, reinterpret_cast<void*>(t), 0, nullptr);
        ASSERT_NE(thread, nullptr);
        threads.push_back(thread);
    }
    ASSERT_EQ(WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE),
              WAIT_OBJECT_0);
    for (HANDLE thread : threads)
        CloseHandle(thread);
    std::string text = kept();
    ASSERT_EQ(text.size(), kVmOutputKept);
    // Every line but the last, which the bound may cut, is one call's whole line.
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        std::string line = text.substr(start, end - start);
        ASSERT_EQ(line.size(), 17u) << line;
        EXPECT_EQ(line.substr(0, 7), "thread ") << line;
        EXPECT_EQ(line.substr(8, 6), " line ") << line;
    }
    EXPECT_LT(text.size() - start, 18u);
}

}  // namespace
