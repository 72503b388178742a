// The in-process start: the Java VM runs inside the runtime host.
#include <windows.h>
#include <shellapi.h>

#include <stdlib.h>
#include <string.h>

#include "application.h"
#include "error_codes.h"
#include "exact_ansi.h"
#include "file_attributes.h"
#include "host_context.h"
#include "java_start.h"
#include "jni_subset.h"
#include "jvm_options.h"
#include "library_function.h"
#include "outside_options.h"
#include "owners.h"
#include "path_join.h"
#include "placeholder_program.h"
#include "string_convert.h"
#include "trace.h"
#include "vm_output.h"

namespace {

// PATH as it was before a start, put back unless the start reached main:
// a runtime that failed leaves no trace on the PATH of what runs later.
class SavedPath {
public:
    // Takes PATH as it is now; false when it cannot be kept (no memory).
    bool save()
    {
        DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
        unset_ = size == 0;
        if (unset_)
            return true;
        value_.reset(static_cast<wchar_t*>(malloc(sizeof(wchar_t) * size)));
        if (value_ && GetEnvironmentVariableW(L"PATH", value_.get(), size) == size - 1)
            return true;
        value_.reset();  // nothing read: nothing to put back
        return false;
    }
    // Keeps PATH as it is now.
    void keep() { kept_ = true; }
    ~SavedPath()
    {
        if (kept_ || (!unset_ && !value_))
            return;
        DWORD error = GetLastError();
        SetEnvironmentVariableW(L"PATH", unset_ ? nullptr : value_.get());
        SetLastError(error);
    }

private:
    unique_malloc<wchar_t> value_;
    bool unset_ = false, kept_ = false;
};

// The Java home's bin directory goes on PATH before jvm.dll loads, for the
// DLLs next to it. Failures are ignored: the start goes on without it.
void add_bin_to_path(const char* home_directory)
{
    if (home_directory == nullptr || !is_directory(home_directory))
        return;
    size_t length = strlen(home_directory);
    static const char kBin[] = "bin";
    size_t size = length + 1 + sizeof kBin;
    unique_malloc<char> bin(static_cast<char*>(malloc(size)));
    if (!bin || !join_path(bin.get(), size, home_directory, length, kBin, sizeof kBin - 1))
        return;
    if (is_directory(bin.get()))
        append_path_directory(bin.get());
}

// JNI_CreateJavaVM's result in the trace's words.
const char* result_words(jint result)
{
    switch (result) {
    case JNI_ERR: return "JNI_ERR, an unknown error";
    case JNI_EDETACHED: return "JNI_EDETACHED";
    case JNI_EVERSION: return "JNI_EVERSION, the JNI version is not supported";
    case JNI_ENOMEM: return "JNI_ENOMEM, not enough memory for the heap or the VM";
    case JNI_EEXIST: return "JNI_EEXIST, a Java VM exists in this process already";
    case JNI_EINVAL: return "JNI_EINVAL, an option was refused";
    default: return "not a JNI result";
    }
}

// Writes JNI_CreateJavaVM's `result` and all that was kept of the VM's
// words to the trace, line by line.
void trace_vm_words(jint result)
{
    if (!tracing())
        return;
    unique_malloc<char> words(static_cast<char*>(malloc(kVmOutputKept + 1)));
    if (words)
        vm_output_copy(words.get(), kVmOutputKept + 1);
    bool said = words && words.get()[0] != '\0';
    trace("JNI_CreateJavaVM returned %ld (%s); the VM said%s", static_cast<long>(result), result_words(result),
          said ? ":" : words ? " nothing" : " what no memory was left to trace");
    for (const char* line = said ? words.get() : ""; *line != '\0';) {
        size_t length = strcspn(line, "\r\n");
        if (length > 0)
            trace("  %.*s", static_cast<int>(length), line);
        line += length;
        line += strspn(line, "\r\n");
    }
}

// Writes the exception pending in `env` to the trace, its class and
// message as the throwable's toString() gives them, and clears it.
void trace_exception(JNIEnv* env)
{
    jthrowable thrown = jni_function<ExceptionOccurredFunction>(env, kExceptionOccurred)(env);
    jni_function<ExceptionClearFunction>(env, kExceptionClear)(env);
    const char* words = nullptr;
    jstring text = nullptr;
    if (thrown != nullptr) {
        jclass type = jni_function<GetObjectClassFunction>(env, kGetObjectClass)(env, thrown);
        jmethodID to_string = type == nullptr ? nullptr
                                              : jni_function<GetMethodIDFunction>(env, kGetMethodID)(
                                                    env, type, "toString", "()Ljava/lang/String;");
        if (to_string != nullptr)
            text = jni_function<CallObjectMethodFunction>(env, kCallObjectMethod)(env, thrown, to_string);
        // toString may throw in turn: that one goes unreported.
        if (jni_function<ExceptionCheckFunction>(env, kExceptionCheck)(env))
            jni_function<ExceptionClearFunction>(env, kExceptionClear)(env);
        else if (text != nullptr)
            words = jni_function<GetStringUTFCharsFunction>(env, kGetStringUTFChars)(env, text, nullptr);
    }
    trace("main ended with an exception: %s; exit code 1", words != nullptr ? words : "(its text is not known)");
    if (words != nullptr)
        jni_function<ReleaseStringUTFCharsFunction>(env, kReleaseStringUTFChars)(env, text, words);
}

// The application's `arguments` (may be null) split as CommandLineToArgvW
// splits the arguments after a program name: a placeholder name goes in
// front, so the first argument follows the rules of the others, as it
// does when java.exe splits the same text in the external start. *split
// holds the placeholder and the *count - 1 arguments (nothing, with
// *count 0, for no arguments). Returns 0 or the failing step's code
// (ERROR_NOT_ENOUGH_MEMORY for a copy that found no memory).
DWORD split_application_arguments(const char* arguments, unique_hlocal<wchar_t*>* split, int* count)
{
    *count = 0;
    if (arguments == nullptr || *arguments == '\0')
        return 0;
    size_t placeholder = sizeof kPlaceholderProgram - 1, length = strlen(arguments);
    unique_malloc<char> line(static_cast<char*>(malloc(placeholder + length + 1)));
    if (!line)
        return ERROR_NOT_ENOUGH_MEMORY;
    memcpy(line.get(), kPlaceholderProgram, placeholder);
    memcpy(line.get() + placeholder, arguments, length + 1);
    unique_malloc<wchar_t> wide(ansi_to_wide(line.get()));
    if (!wide)
        return ERROR_NOT_ENOUGH_MEMORY;
    line.reset();
    split->reset(CommandLineToArgvW(wide.get(), count));
    if (!*split) {
        *count = 0;
        return GetLastError();
    }
    return 0;
}

// Calls main(String[]) of the application with the host's application
// arguments, once the VM exists. Returns 0 once main has been called, or
// kMainClassMissing, kNoMainMethod or kMainNotReached; the trace says which
// step failed.
DWORD run_main(HostContext* host, JNIEnv* env, SearchStep* step)
{
    char internal[sizeof kMainClass];
    memcpy(internal, kMainClass, sizeof kMainClass);
    for (char* c = internal; *c != '\0'; ++c)
        if (*c == '.')
            *c = '/';
    jclass main_class = jni_function<FindClassFunction>(env, kFindClass)(env, internal);
    if (main_class == nullptr) {
        trace("main class %s not found", internal);
        return kMainClassMissing;
    }
    jmethodID main = jni_function<GetStaticMethodIDFunction>(env, kGetStaticMethodID)(env, main_class, "main",
                                                                                       "([Ljava/lang/String;)V");
    if (main == nullptr) {
        trace("main class %s has no static main(String[])", internal);
        return kNoMainMethod;
    }
    jclass string_class = jni_function<FindClassFunction>(env, kFindClass)(env, "java/lang/String");
    if (string_class == nullptr) {
        trace("class java/lang/String not found: main not reached");
        return kMainNotReached;
    }

    int count = 0;
    unique_hlocal<wchar_t*> split;
    if (DWORD error = split_application_arguments(host->application_arguments, &split, &count)) {
        trace_result(error, "the application's arguments not split: main not reached");
        return kMainNotReached;
    }
    int first = count > 0 ? 1 : 0;  // past the placeholder
    jobjectArray arguments =
        jni_function<NewObjectArrayFunction>(env, kNewObjectArray)(env, count - first, string_class, nullptr);
    if (arguments == nullptr) {
        trace("the arguments' array not made: main not reached");
        return kMainNotReached;
    }
    for (int i = first; i < count; ++i) {
        const wchar_t* argument = split.get()[i];
        jstring text = jni_function<NewStringFunction>(env, kNewString)(
            env, reinterpret_cast<const jchar*>(argument), static_cast<jsize>(wcslen(argument)));
        if (text == nullptr) {
            trace("argument %d not made a string: main not reached", i - first + 1);
            return kMainNotReached;
        }
        jni_function<SetObjectArrayElementFunction>(env, kSetObjectArrayElement)(env, arguments, i - first, text);
        if (jni_function<ExceptionCheckFunction>(env, kExceptionCheck)(env)) {
            trace("argument %d not stored in the array: main not reached", i - first + 1);
            return kMainNotReached;
        }
    }
    split.reset();

    // From here on the host is the application's process: the supervisor
    // learns it from the channel closing without a record.
    *step = SearchStep::kStarted;
    close_channel(host);
    jni_function<CallStaticVoidMethodFunction>(env, kCallStaticVoidMethod)(env, main_class, main, arguments);
    if (jni_function<ExceptionCheckFunction>(env, kExceptionCheck)(env)) {
        trace_exception(env);
        host->application_exit_code = 1;
    }
    return 0;
}

}  // namespace

DWORD append_path_directory(const char* directory)
{
    constexpr DWORD kPathSize = 4096;
    char path[kPathSize];
    // Exactly or not at all: written back with look-alikes, PATH would
    // name other folders to every DLL search after it.
    DWORD length = exact_environment_variable("PATH", path, kPathSize);
    if (length == 0)
        return GetLastError();
    if (length > kPathSize - 1)
        return kErrorDoesNotFit;
    size_t directory_length = strlen(directory);
    if (length + directory_length + 2 > kPathSize)
        return kErrorDoesNotFit;
    path[length] = ';';
    memcpy(path + length + 1, directory, directory_length + 1);
    if (!SetEnvironmentVariableA("PATH", path))
        return GetLastError();
    return 0;
}

DWORD start_vm_in_process(HostContext* host, const char* jvm_library, const char* home_directory, SearchStep* step,
                          VmFailure* failure)
{
    // A directory gives 0 and leaves *step as it was: nothing started, go on.
    SetLastError(0);
    if (!is_file(jvm_library))
        return GetLastError();
    SavedPath path;
    if (!path.save())
        return ERROR_OUTOFMEMORY;
    add_bin_to_path(home_directory);

    unique_hmodule library(LoadLibraryA(jvm_library));
    if (!library)
        return GetLastError();
    auto create = library_function<CreateJavaVMFunction>(library.get(), "JNI_CreateJavaVM");
    if (create == nullptr)
        return GetLastError();

    unique_malloc<char> options_owner;
    int option_count = 0;
    if (DWORD error = build_jvm_options(host->file_options.options.get(), host->file_options.count, 0, '\0', 0,
                                        options_owner.put(), &option_count))
        return error;
    char* options_text = options_owner.get();
    // The hook first, so that the VM prints through it whatever it says of the others.
    unique_malloc<JavaVMOption> options(
        static_cast<JavaVMOption*>(calloc(static_cast<size_t>(option_count) + 1, sizeof(JavaVMOption))));
    if (!options)
        return ERROR_OUTOFMEMORY;
    static char hook_option[] = "vfprintf";
    options.get()[0].optionString = hook_option;
    options.get()[0].extraInfo = reinterpret_cast<void*>(vm_output_hook());
    char* option = options_text;
    trace("in-process start with %s, %d JVM options:", jvm_library, option_count);
    for (int i = 1; i <= option_count; ++i) {
        options.get()[i].optionString = option;
        trace("  option %d: %s", i, option);
        option += strlen(option) + 1;
    }
    trace("  before them the vfprintf hook, which keeps what the VM prints while it is created");
    JavaVMInitArgs arguments = {JNI_VERSION_1_2, option_count + 1, options.get(), JNI_FALSE};
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    vm_output_clear();
    jint created = create(&vm, reinterpret_cast<void**>(&env), &arguments);
    options.reset();
    options_owner.reset();
    if (created != 0) {
        failure->result = created;
        vm_output_copy(failure->words, sizeof failure->words);
        trace_vm_words(created);
        if (vm_refused_outside_options(&host->file_options, created, failure->words)) {
            trace("the VM refused options from outside the launcher: every runtime would get them, the search ends");
            *step = SearchStep::kOptionsRefused;
            return kVmOptionsRefused;
        }
        return kVmNotCreated;
    }
    trace("Java VM created: the application's main runs in this process");

    DWORD result = run_main(host, env, step);
    if (*step == SearchStep::kStarted)
        path.keep();
    // Teardown, on every path once the VM exists: a pending exception of a
    // step before main is cleared without a word.
    if (jni_function<ExceptionCheckFunction>(env, kExceptionCheck)(env))
        jni_function<ExceptionClearFunction>(env, kExceptionClear)(env);
    jni_function<DestroyJavaVMFunction>(vm, kDestroyJavaVM)(vm);
    return result;
}
