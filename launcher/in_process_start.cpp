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
#include "owners.h"
#include "placeholder_program.h"
#include "string_convert.h"
#include "trace.h"

namespace {

// The Java home's bin directory goes on PATH before jvm.dll loads, for the
// DLLs next to it. Failures are ignored: the start goes on without it.
void add_bin_to_path(const char* home_directory)
{
    if (home_directory == nullptr || !is_directory(home_directory))
        return;
    size_t length = strlen(home_directory);
    while (length > 0 && (home_directory[length - 1] == '\\' || home_directory[length - 1] == '/'))
        --length;
    static const char kBin[] = "\\bin";
    unique_malloc<char> bin(static_cast<char*>(malloc(length + sizeof kBin)));
    if (!bin)
        return;
    memcpy(bin.get(), home_directory, length);
    memcpy(bin.get() + length, kBin, sizeof kBin);
    if (is_directory(bin.get()))
        append_path_directory(bin.get());
}

// Calls main(String[]) of the application with the host's application
// arguments, once the VM exists. Returns the code of the first failing
// step, or 0.
DWORD run_main(HostContext* host, JNIEnv* env, SearchStep* step)
{
    unique_malloc<char> internal(static_cast<char*>(malloc(sizeof kMainClass)));
    if (!internal)
        return ERROR_CLASS_DOES_NOT_EXIST;
    memcpy(internal.get(), kMainClass, sizeof kMainClass);
    for (char* c = internal.get(); *c != '\0'; ++c)
        if (*c == '.')
            *c = '/';
    jclass main_class = jni_function<FindClassFunction>(env, kFindClass)(env, internal.get());
    internal.reset();
    if (main_class == nullptr)
        return ERROR_CLASS_DOES_NOT_EXIST;
    jmethodID main = jni_function<GetStaticMethodIDFunction>(env, kGetStaticMethodID)(env, main_class, "main",
                                                                                       "([Ljava/lang/String;)V");
    if (main == nullptr)
        return ERROR_INVALID_FUNCTION;
    jclass string_class = jni_function<FindClassFunction>(env, kFindClass)(env, "java/lang/String");
    if (string_class == nullptr)
        return ERROR_CLASS_DOES_NOT_EXIST;

    // The arguments, split as CommandLineToArgvW splits the arguments after
    // a program name: a placeholder name goes in front and is dropped, so
    // the first argument follows the rules of the others, as it does when
    // java.exe splits the same text in the external start. A failed
    // allocation here gives ERROR_NOT_ENOUGH_MEMORY, not ERROR_OUTOFMEMORY:
    // the documented code for this case is 8.
    int count = 0;
    unique_hlocal<wchar_t*> split;
    const char* application_arguments = host->application_arguments;
    if (application_arguments != nullptr && *application_arguments != '\0') {
        size_t placeholder = sizeof kPlaceholderProgram - 1, length = strlen(application_arguments);
        unique_malloc<char> line(static_cast<char*>(malloc(placeholder + length + 1)));
        if (!line)
            return ERROR_NOT_ENOUGH_MEMORY;
        memcpy(line.get(), kPlaceholderProgram, placeholder);
        memcpy(line.get() + placeholder, application_arguments, length + 1);
        unique_malloc<wchar_t> wide(ansi_to_wide(line.get()));
        if (!wide)
            return ERROR_NOT_ENOUGH_MEMORY;
        line.reset();
        split.reset(CommandLineToArgvW(wide.get(), &count));
        if (!split) {
            count = 0;
            if (DWORD error = GetLastError())
                return error;
        }
    }
    int first = count > 0 ? 1 : 0;  // past the placeholder
    jobjectArray arguments =
        jni_function<NewObjectArrayFunction>(env, kNewObjectArray)(env, count - first, string_class, nullptr);
    if (arguments == nullptr)
        return ERROR_NOT_ENOUGH_MEMORY;
    for (int i = first; i < count; ++i) {
        const wchar_t* argument = split.get()[i];
        jstring text = jni_function<NewStringFunction>(env, kNewString)(
            env, reinterpret_cast<const jchar*>(argument), static_cast<jsize>(wcslen(argument)));
        if (text == nullptr)
            return ERROR_NOT_ENOUGH_MEMORY;
        jni_function<SetObjectArrayElementFunction>(env, kSetObjectArrayElement)(env, arguments, i - first, text);
        if (jni_function<ExceptionCheckFunction>(env, kExceptionCheck)(env))
            return ERROR_FUNCTION_FAILED;
    }
    split.reset();

    // From here on the host is the application's process: the supervisor
    // learns it from the channel closing without a record.
    *step = SearchStep::kStarted;
    close_channel(host);
    jni_function<CallStaticVoidMethodFunction>(env, kCallStaticVoidMethod)(env, main_class, main, arguments);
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

DWORD start_vm_in_process(HostContext* host, const char* jvm_library, const char* home_directory, SearchStep* step)
{
    // A directory gives 0 and leaves *step as it was: nothing started, go on.
    SetLastError(0);
    if (!is_file(jvm_library))
        return GetLastError();
    add_bin_to_path(home_directory);

    unique_hmodule library(LoadLibraryA(jvm_library));
    if (!library)
        return GetLastError();
    auto create = reinterpret_cast<CreateJavaVMFunction>(
        reinterpret_cast<void*>(GetProcAddress(library.get(), "JNI_CreateJavaVM")));
    if (create == nullptr)
        return GetLastError();

    char* options_text = nullptr;
    int option_count = 0;
    if (DWORD error = build_jvm_options(host->file_options.options.get(), host->file_options.count, 0, '\0', 0,
                                        &options_text, &option_count)) {
        free(options_text);
        return error;
    }
    unique_malloc<char> options_owner(options_text);
    unique_malloc<JavaVMOption> options(
        static_cast<JavaVMOption*>(calloc(static_cast<size_t>(option_count), sizeof(JavaVMOption))));
    if (!options)
        return ERROR_OUTOFMEMORY;
    char* option = options_text;
    trace("in-process start with %s, %d JVM options:", jvm_library, option_count);
    for (int i = 0; i < option_count; ++i) {
        options.get()[i].optionString = option;
        trace("  option %d: %s", i + 1, option);
        option += strlen(option) + 1;
    }
    JavaVMInitArgs arguments = {JNI_VERSION_1_2, option_count, options.get(), JNI_FALSE};
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    jint created = create(&vm, reinterpret_cast<void**>(&env), &arguments);
    options.reset();
    options_owner.reset();
    if (created != 0) {
        trace("JNI_CreateJavaVM returned %ld", static_cast<long>(created));
        return ERROR_FUNCTION_FAILED;
    }
    trace("Java VM created: the application's main runs in this process");

    DWORD result = run_main(host, env, step);
    // Teardown, on every path once the VM exists: a pending exception
    // (thrown from main, say) is cleared without a word.
    if (jni_function<ExceptionCheckFunction>(env, kExceptionCheck)(env))
        jni_function<ExceptionClearFunction>(env, kExceptionClear)(env);
    jni_function<DestroyJavaVMFunction>(vm, kDestroyJavaVM)(vm);
    return result;
}
