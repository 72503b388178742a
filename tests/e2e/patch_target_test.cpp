// apply-patch.exe and the targets the applier writes: long paths, the null
// device, a target another process holds open. Where the content cannot
// be moved into place it is written in place; the result is 0 with the new
// content, or 1 with the old one, and no file is ever left beside the target.
#include <gtest/gtest.h>

#include <bzlib.h>

#include <string>
#include <vector>

#include "programs.h"

namespace {

const char kOldContent[] = "the old content of the target\n";
const char kNewContent[] = "the new content, written by the patch\n";

std::string patch_number(int64_t value)
{
    std::string bytes(8, '\0');
    uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>(magnitude >> (8 * i));
    if (value < 0)
        bytes[7] = static_cast<char>(bytes[7] | 0x80);
    return bytes;
}

std::string bzip2(const std::string& data)
{
    std::vector<char> out(data.size() + data.size() / 100 + 700);
    unsigned int size = static_cast<unsigned int>(out.size());
    if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                                 static_cast<unsigned int>(data.size()), 9, 0, 0) != BZ_OK)
        return {};
    return std::string(out.data(), size);
}

// A patch that makes `content` of any old file: one triple that inserts it all.
std::string patch_making(const std::string& content)
{
    std::string control = bzip2(patch_number(0) + patch_number(static_cast<int64_t>(content.size())) +
                                patch_number(0));
    std::string difference = bzip2("");
    return "BSDIFF40" + patch_number(static_cast<int64_t>(control.size())) +
           patch_number(static_cast<int64_t>(difference.size())) +
           patch_number(static_cast<int64_t>(content.size())) + control + difference + bzip2(content);
}

class PatchTarget : public testing::Test {
protected:
    void SetUp() override
    {
        old_ = inputs_.path() + L"\\old.bin";
        patch_ = inputs_.path() + L"\\new.patch";
        ASSERT_TRUE(write_file(old_, "anything"));
        ASSERT_TRUE(write_file(patch_, patch_making(kNewContent)));
    }

    // apply-patch.exe OLD NEW PATCH in `directory`; its exit code, or -1.
    int apply(const std::wstring& target, const std::wstring& directory = L"")
    {
        ProgramRun run;
        run.application = test_directory() + L"\\apply-patch.exe";
        run.command_line = quote_argument(run.application) + L" " + quote_argument(old_) + L" " +
                           quote_argument(target) + L" " + quote_argument(patch_);
        run.working_directory = directory;
        CompletedRun done = run_program(run, {}, 30000);
        return done.ended ? static_cast<int>(done.exit_code) : -1;
    }

    TemporaryDirectory inputs_, targets_;
    std::wstring old_, patch_;
};

// Directories below `base` that make the target `base\...\name` exactly
// `length` characters long.
std::wstring path_of_length(const std::wstring& base, const std::wstring& name, size_t length)
{
    std::wstring directory = base;
    while (directory.size() + 1 + name.size() < length) {
        size_t room = length - (directory.size() + 1 + name.size());
        // Components of at most 100 characters, none shorter than 1.
        size_t component = room > 101 ? 100 : room - 1;
        if (component == 0)
            break;
        directory += L"\\" + std::wstring(component, L'd');
        CreateDirectoryW(directory.c_str(), nullptr);
    }
    return directory + L"\\" + name;
}

TEST_F(PatchTarget, NewPathsUpToTheLongestGetTheNewContentAndNothingBeside)
{
    for (size_t length = 250; length <= 259; ++length) {
        for (bool existing : {true, false}) {
            TemporaryDirectory base;
            std::wstring target = path_of_length(base.path(), L"new-file.bin", length);
            ASSERT_EQ(target.size(), length);
            if (existing) {
                ASSERT_TRUE(write_file(target, kOldContent));
            }
            EXPECT_EQ(apply(target), 0) << length << (existing ? " characters, replacing" : " characters, new");
            EXPECT_EQ(read_file(target), kNewContent) << length;
            std::wstring directory = target.substr(0, target.rfind(L'\\'));
            EXPECT_EQ(files_in(directory), std::vector<std::wstring>{L"new-file.bin"}) << length;
        }
    }
}

TEST_F(PatchTarget, TheNullDeviceIsWrittenInPlace)
{
    for (const wchar_t* device : {L"NUL", L"nul"}) {
        EXPECT_EQ(apply(device, targets_.path()), 0) << utf8_of(device);
        EXPECT_TRUE(files_in(targets_.path()).empty()) << "a file was left in the working directory";
    }
}

struct HolderCase {
    const char* name;
    DWORD sharing;  // of the other process's handle, which reads and writes
    int result;
};

// How the case reads in test listings and failures.
void PrintTo(const HolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeldTarget : public PatchTarget, public testing::WithParamInterface<HolderCase> {};

TEST_P(HeldTarget, GetsTheNewContentWhereItCanBeWrittenAndKeepsTheOldOtherwise)
{
    std::wstring target = targets_.path() + L"\\held.bin";
    ASSERT_TRUE(write_file(target, kOldContent));
    // This test program is the other process: it holds the target while
    // apply-patch.exe runs.
    unique_hfile holder(CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, GetParam().sharing, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    EXPECT_EQ(apply(target), GetParam().result);
    holder.reset();
    EXPECT_EQ(read_file(target), GetParam().result == 0 ? kNewContent : kOldContent);
    EXPECT_EQ(files_in(targets_.path()), std::vector<std::wstring>{L"held.bin"});
}

INSTANTIATE_TEST_SUITE_P(
    Sharing, HeldTarget,
    testing::Values(HolderCase{"ReadWrite", FILE_SHARE_READ | FILE_SHARE_WRITE, 0},
                    HolderCase{"ReadWriteDelete", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0},
                    HolderCase{"ReadOnly", FILE_SHARE_READ, 1},
                    HolderCase{"None", 0, 1}),
    [](const testing::TestParamInfo<HolderCase>& info) { return std::string(info.param.name); });

TEST_F(PatchTarget, ANameWithoutDirectoryIsReplacedInTheWorkingDirectory)
{
    std::wstring target = targets_.path() + L"\\plain.bin";
    ASSERT_TRUE(write_file(target, kOldContent));
    EXPECT_EQ(apply(L"plain.bin", targets_.path()), 0);
    EXPECT_EQ(read_file(target), kNewContent);
    EXPECT_EQ(files_in(targets_.path()), std::vector<std::wstring>{L"plain.bin"});
}

}  // namespace
