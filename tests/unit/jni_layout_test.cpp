// The launcher declares the few JNI types and table slots it uses itself
// (launcher/jni_subset.h); the stand-in runtime implements the same declarations,
// so the two would agree on a wrong slot. Here every slot index and
// structure layout is compared with the Java runtime's own jni.h.
#include <jni.h>

#include <gtest/gtest.h>

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

// The system header's constants are macros, which the launcher's header
// declares as names: kept, then out of the way.
constexpr jint kHeaderVersion12 = JNI_VERSION_1_2;
constexpr jboolean kHeaderFalse = JNI_FALSE;
#undef JNI_VERSION_1_2
#undef JNI_FALSE

namespace launcher {
#include BRACKMOOR_LAUNCHER_JNI_H
}

namespace {

constexpr int env_slot(size_t offset)
{
    return static_cast<int>(offset / sizeof(void*));
}

TEST(JniSlots, AreTheHeadersIndicesInTheEnvironmentTable)
{
    EXPECT_EQ(launcher::kFindClass, env_slot(offsetof(JNINativeInterface_, FindClass)));
    EXPECT_EQ(launcher::kExceptionClear, env_slot(offsetof(JNINativeInterface_, ExceptionClear)));
    EXPECT_EQ(launcher::kGetStaticMethodID, env_slot(offsetof(JNINativeInterface_, GetStaticMethodID)));
    EXPECT_EQ(launcher::kCallStaticVoidMethod, env_slot(offsetof(JNINativeInterface_, CallStaticVoidMethod)));
    EXPECT_EQ(launcher::kNewString, env_slot(offsetof(JNINativeInterface_, NewString)));
    EXPECT_EQ(launcher::kNewObjectArray, env_slot(offsetof(JNINativeInterface_, NewObjectArray)));
    EXPECT_EQ(launcher::kSetObjectArrayElement, env_slot(offsetof(JNINativeInterface_, SetObjectArrayElement)));
    EXPECT_EQ(launcher::kExceptionCheck, env_slot(offsetof(JNINativeInterface_, ExceptionCheck)));
    // Every table entry is one pointer wide, so an index is an offset.
    EXPECT_EQ(sizeof(JNINativeInterface_) % sizeof(void*), 0u);
}

TEST(JniSlots, AreTheHeadersIndexInTheInvocationTable)
{
    EXPECT_EQ(launcher::kDestroyJavaVM, env_slot(offsetof(JNIInvokeInterface_, DestroyJavaVM)));
}

TEST(JniLayout, StructuresAreLaidOutAsInTheHeader)
{
    EXPECT_EQ(sizeof(launcher::JavaVMOption), sizeof(JavaVMOption));
    EXPECT_EQ(offsetof(launcher::JavaVMOption, optionString), offsetof(JavaVMOption, optionString));
    EXPECT_EQ(offsetof(launcher::JavaVMOption, extraInfo), offsetof(JavaVMOption, extraInfo));

    EXPECT_EQ(sizeof(launcher::JavaVMInitArgs), sizeof(JavaVMInitArgs));
    EXPECT_EQ(offsetof(launcher::JavaVMInitArgs, version), offsetof(JavaVMInitArgs, version));
    EXPECT_EQ(offsetof(launcher::JavaVMInitArgs, nOptions), offsetof(JavaVMInitArgs, nOptions));
    EXPECT_EQ(offsetof(launcher::JavaVMInitArgs, options), offsetof(JavaVMInitArgs, options));
    EXPECT_EQ(offsetof(launcher::JavaVMInitArgs, ignoreUnrecognized), offsetof(JavaVMInitArgs, ignoreUnrecognized));
}

TEST(JniLayout, ScalarTypesAndConstantsAreTheHeaders)
{
    EXPECT_EQ(sizeof(launcher::jint), sizeof(jint));
    EXPECT_EQ(std::is_signed<launcher::jint>::value, std::is_signed<jint>::value);
    EXPECT_EQ(sizeof(launcher::jsize), sizeof(jsize));
    EXPECT_EQ(sizeof(launcher::jboolean), sizeof(jboolean));
    EXPECT_EQ(std::is_signed<launcher::jboolean>::value, std::is_signed<jboolean>::value);
    EXPECT_EQ(sizeof(launcher::jchar), sizeof(jchar));
    EXPECT_EQ(std::is_signed<launcher::jchar>::value, std::is_signed<jchar>::value);
    EXPECT_EQ(launcher::JNI_VERSION_1_2, kHeaderVersion12);
    EXPECT_EQ(launcher::JNI_FALSE, kHeaderFalse);
}

}  // namespace
