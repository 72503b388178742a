// The few Java Native Interface types and function-table slots the
// launcher uses, declared from the Java Native Interface's published layout:
// a JNIEnv points to a table of functions, each at a fixed index; a JavaVM
// to the invocation table.
#pragma once

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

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
using jthrowable = jobject;

constexpr jint JNI_VERSION_1_2 = 0x00010002;
constexpr jboolean JNI_FALSE = 0;

// JNI_CreateJavaVM's results besides 0 (JNI_OK).
constexpr jint JNI_ERR = -1;
constexpr jint JNI_EDETACHED = -2;
constexpr jint JNI_EVERSION = -3;
constexpr jint JNI_ENOMEM = -4;
constexpr jint JNI_EEXIST = -5;
constexpr jint JNI_EINVAL = -6;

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

// The "vfprintf" option's hook (in extraInfo): the VM prints through it
// instead of to its standard streams, from any of its threads.
using VfprintfHook = jint(JNICALL*)(FILE* stream, const char* format, va_list args);

using CreateJavaVMFunction = jint(JNICALL*)(JavaVM** vm, void** env, void* args);

// Indices in the JNIEnv function table.
enum JniSlot : int {
    kFindClass = 6,
    kExceptionOccurred = 15,
    kExceptionClear = 17,
    kGetObjectClass = 31,
    kGetMethodID = 33,
    kCallObjectMethod = 34,
    kGetStaticMethodID = 113,
    kCallStaticVoidMethod = 141,
    kNewString = 163,
    kGetStringUTFChars = 169,
    kReleaseStringUTFChars = 170,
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
using ExceptionOccurredFunction = jthrowable(JNICALL*)(JNIEnv* env);
using GetObjectClassFunction = jclass(JNICALL*)(JNIEnv* env, jobject object);
using GetMethodIDFunction = jmethodID(JNICALL*)(JNIEnv* env, jclass cls, const char* name, const char* sig);
using CallObjectMethodFunction = jobject(JNICALL*)(JNIEnv* env, jobject object, jmethodID method, ...);
using GetStringUTFCharsFunction = const char*(JNICALL*)(JNIEnv* env, jstring text, jboolean* is_copy);
using ReleaseStringUTFCharsFunction = void(JNICALL*)(JNIEnv* env, jstring text, const char* chars);
using ExceptionClearFunction = void(JNICALL*)(JNIEnv* env);
using CallStaticVoidMethodFunction = void(JNICALL*)(JNIEnv* env, jclass cls, jmethodID method, ...);
using DestroyJavaVMFunction = jint(JNICALL*)(JavaVM* vm);
