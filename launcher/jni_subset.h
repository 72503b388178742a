// The few Java Native Interface types and function-table slots the
// launcher uses, declared from the Java Native Interface's published layout:
// a JNIEnv points to a table of functions, each at a fixed index; a JavaVM
// to the invocation table.
#pragma once

#include <stdint.h>

#ifdef _WIN32
#define JNICALL __stdcall
#else
#define JNICALL
#endif

using jint = int32_t;
using jsize = jint;
using jboolean = uint8_t;
using jchar = uint16_t;
using jobject = void*;
using jclass = jobject;
using jstring = jobject;
using jobjectArray = jobject;
using jmethodID = void*;

constexpr jint JNI_VERSION_1_2 = 0x00010002;
constexpr jboolean JNI_FALSE = 0;

// What both JNIEnv and JavaVM are: a pointer to a table of function pointers.
using JNIEnv = void* const*;
using JavaVM = void* const*;

struct JavaVMOption {
    char* optionString;
    void* extraInfo;
};

struct JavaVMInitArgs {
    jint version;
    jint nOptions;
    JavaVMOption* options;
    jboolean ignoreUnrecognized;
};

using CreateJavaVMFunction = jint(JNICALL*)(JavaVM** vm, void** env, void* args);

// Indices in the JNIEnv function table.
enum JniSlot : int {
    kExceptionClear = 17,
    kFindClass = 6,
    kGetStaticMethodID = 113,
    kCallStaticVoidMethod = 141,
    kNewString = 163,
    kNewObjectArray = 172,
    kSetObjectArrayElement = 174,
    kExceptionCheck = 228,
};
constexpr int kDestroyJavaVM = 3;  // index in the invocation table

// The function at `slot` of the table that `env` (or `vm`) points to.
template <typename Function>
Function jni_function(void* const* const* table_pointer, int slot)
{
    return reinterpret_cast<Function>((*table_pointer)[slot]);
}

using FindClassFunction = jclass(JNICALL*)(JNIEnv* env, const char* name);
using GetStaticMethodIDFunction = jmethodID(JNICALL*)(JNIEnv* env, jclass cls, const char* name, const char* sig);
using NewObjectArrayFunction = jobjectArray(JNICALL*)(JNIEnv* env, jsize length, jclass cls, jobject initial);
using NewStringFunction = jstring(JNICALL*)(JNIEnv* env, const jchar* chars, jsize length);
using SetObjectArrayElementFunction = void(JNICALL*)(JNIEnv* env, jobjectArray array, jsize index, jobject value);
using ExceptionCheckFunction = jboolean(JNICALL*)(JNIEnv* env);
using ExceptionClearFunction = void(JNICALL*)(JNIEnv* env);
using CallStaticVoidMethodFunction = void(JNICALL*)(JNIEnv* env, jclass cls, jmethodID method, ...);
using DestroyJavaVMFunction = jint(JNICALL*)(JavaVM* vm);
