// The children the programs start inherit only the handles they are meant
// to: the runtime host the channel's write end, java.exe/javaw.exe and
// msiexec nothing. Each starter is started with one more inheritable
// handle, a named event; the child, kept alive at a point where the test
// can look at it, must not hold that event under the handle's value,
// while its starter does.
#include <gtest/gtest.h>

#include <string>

#include "java_homes.h"
#include "launcher_run.h"
#include "process_list.h"
#include "programs.h"
#include "test_package.h"


namespace {

// "yes" when process `id` holds `object` under the handle value `value`
// (the value the object has here, as inheritance keeps values), "no" when
// it holds nothing or another object there, or what failed.
std::string holds(DWORD id, HANDLE object)
{
    // mingw-w64's import library lacks it; Windows 10 and Wine have it.
    using Compare = BOOL(WINAPI*)(HANDLE, HANDLE);
    auto compare = reinterpret_cast<Compare>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CompareObjectHandles")));
    if (compare == nullptr)
        return "no CompareObjectHandles";
    unique_handle process(OpenProcess(PROCESS_DUP_HANDLE, FALSE, id));
    if (!process)
        return "process " + std::to_string(id) + " not opened: " + std::to_string(GetLastError());
    unique_handle copy;
    if (!DuplicateHandle(process.get(), object, GetCurrentProcess(), copy.put(), 0, FALSE, DUPLICATE_SAME_ACCESS))
        return "no";
    return compare(copy.get(), object) ? "yes" : "no";
}

class InheritedHandles : public testing::Test {
protected:
    void SetUp() override
    {
        // The extra handle, and the events a held child signals and waits for.
        name_ = L"brackmoor-inherited-" + std::to_wstring(GetCurrentProcessId());
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        extra_.reset(CreateEventW(&inheritable, TRUE, FALSE, (name_ + L"-extra").c_str()));
        held_.reset(CreateEventW(nullptr, TRUE, FALSE, (name_ + L"-held").c_str()));
        go_.reset(CreateEventW(nullptr, TRUE, FALSE, (name_ + L"-go").c_str()));
        ASSERT_TRUE(extra_ && held_ && go_) << GetLastError();
        clear_registrations();
    }
    void TearDown() override
    {
        SetEvent(go_.get());
        clear_registrations();
        remove_test_package();
    }
    static void clear_registrations()
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\JavaSoft");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\JavaSoft");
    }

    // The launcher in a folder of its own, started with the extra handle;
    // `java` lays the held java.exe and javaw.exe out beside it, as its Java home.
    ProgramRun launcher_run(bool java)
    {
        std::wstring launcher = copy_program(L"BrackmoorVC.exe", app_.path(), L"BrackmoorVC.exe");
        EXPECT_FALSE(launcher.empty());
        if (java) {
            EXPECT_TRUE(make_directories(app_.path() + L"\\jre\\bin"));
            EXPECT_FALSE(copy_program(L"held-java.exe", app_.path() + L"\\jre\\bin", L"java.exe").empty());
            EXPECT_FALSE(copy_program(L"held-java.exe", app_.path() + L"\\jre\\bin", L"javaw.exe").empty());
        }
        ProgramRun run = launcher_as_started(launcher, L"", data_.path(), data_.path() + L"\\runtime.log");
        run.set_environment.push_back({L"HOLD", name_});
        run.inherited = {extra_.get()};
        return run;
    }

    // Waits until the held child runs (or `starter` ends first).
    bool child_held(const RunningProgram& starter)
    {
        HANDLE either[] = {held_.get(), starter.process()};
        return WaitForMultipleObjects(2, either, FALSE, 120000) == WAIT_OBJECT_0;
    }

    std::wstring name_;
    unique_handle extra_, held_, go_;
    TemporaryDirectory app_, data_, temp_;
};

TEST_F(InheritedHandles, TheRuntimeHostGetsNoOtherHandleThanTheChannel)
{
    // No Java anywhere: the runtime host waits in its missing-runtime box.
    RunningProgram supervisor;
    ASSERT_EQ(supervisor.start(launcher_run(false)), 0u);
    MessageBoxSeen box;
    ASSERT_EQ(answer_message_box(supervisor.pid(), "none", 60000, &box), 0) << "no missing-runtime box";
    ASSERT_NE(box.pid, supervisor.pid()) << "the box is the runtime host's";
    EXPECT_EQ(holds(supervisor.pid(), extra_.get()), "yes") << "the supervisor was given the handle";
    EXPECT_EQ(holds(box.pid, extra_.get()), "no") << "the runtime host inherited a handle it was not given";
}

TEST_F(InheritedHandles, JavaGetsNoHandle)
{
    RunningProgram supervisor;
    ASSERT_EQ(supervisor.start(launcher_run(true)), 0u);
    ASSERT_TRUE(child_held(supervisor)) << "java.exe did not start";
    // (Its parent, the runtime host, has ended once it handed java on.)
    DWORD java = only_process(L"javaw.exe");
    if (java == 0)
        java = only_process(L"java.exe");
    ASSERT_NE(java, 0u) << "not one java.exe or javaw.exe running";
    EXPECT_EQ(holds(supervisor.pid(), extra_.get()), "yes") << "the supervisor was given the handle";
    EXPECT_EQ(holds(java, extra_.get()), "no") << "java inherited a handle it was not given";
    ASSERT_TRUE(SetEvent(go_.get()));
    DWORD code = 1;
    ASSERT_TRUE(supervisor.wait(60000, &code));
    EXPECT_EQ(code, 0u) << "the supervisor ends with the application's exit code";
}

TEST_F(InheritedHandles, MsiexecGetsNoHandle)
{
    // The package's HOLD action keeps msiexec running.
    ProgramRun run;
    run.application = test_directory() + L"\\setup-test-package.exe";
    run.command_line = quote_argument(run.application) + L" --quiet /qn HOLD=" + name_;
    run.set_environment = {{L"TMP", temp_.path()}, {L"TEMP", temp_.path()}};
    run.unset_environment = {L"QUILLMERE_AUTOUPDATE_INSTALLDIR"};
    run.inherited = {extra_.get()};
    RunningProgram setup;
    ASSERT_EQ(setup.start(run), 0u);
    ASSERT_TRUE(child_held(setup)) << "the installation did not start";
    DWORD installer = child_process(setup.pid(), L"msiexec.exe");
    ASSERT_NE(installer, 0u) << "msiexec is not setup's child";
    EXPECT_EQ(holds(setup.pid(), extra_.get()), "yes") << "setup was given the handle";
    EXPECT_EQ(holds(installer, extra_.get()), "no") << "msiexec inherited a handle it was not given";
    ASSERT_TRUE(SetEvent(go_.get()));
    DWORD code = 1;
    ASSERT_TRUE(setup.wait(120000, &code));
    EXPECT_EQ(code, 0u);
}

}  // namespace
