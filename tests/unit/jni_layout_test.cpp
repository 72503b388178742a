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
// Kept in the order of the results array in the last test, which compares the two index by index.
constexpr jint kHeaderResults[] = {JNI_ERR, JNI_EDETACHED, JNI_EVERSION, JNI_ENOMEM, JNI_EEXIST, JNI_EINVAL};
#undef JNI_VERSION_1_2
#undef JNI_FALSE
#undef JNI_ERR
#undef JNI_EDETACHED
#undef JNI_EVERSION
#undef JNI_ENOMEM
#undef JNI_EEXIST
#undef JNI_EINVAL

namespace launcher {
#include BRACKMOOR_LAUNCHER_JNI_H
}

namespace {

// Turns a byte offset into a table index. With 8-byte pointers offset 24 is slot 3, and with
// 4-byte pointers offset 12 is slot 3 as well, so the same launcher constants hold for both
// widths. The division rounds down, so it would not show an offset inside a slot.
constexpr int env_slot(size_t offset)
{
    return static_cast<int>(offset / sizeof(void*));
}

// A wrong index would still compile in the launcher and call whatever function lies in that slot,
// so each constant is compared by itself.
TEST(JniSlots, AreTheHeadersIndicesInTheEnvironmentTable)
{
    EXPECT_EQ(launcher::kFindClass, env_slot(offsetof(JNINativeInterface_, FindClass)));
    EXPECT_EQ(launcher::kExceptionClear, env_slot(offsetof(JNINativeInterface_, ExceptionClear)));
    EXPECT_EQ(launcher::kGetStaticMethodID, env_slot(offsetof(JNINativeInterface_, GetStaticMethodID)));
    // The va_list and jvalue-array forms of this call sit in the next two slots. Being off by one
    // would reach a function that reads its arguments differently.
    EXPECT_EQ(launcher::kCallStaticVoidMethod, env_slot(offsetof(JNINativeInterface_, CallStaticVoidMethod)));
    EXPECT_EQ(launcher::kNewString, env_slot(offsetof(JNINativeInterface_, NewString)));
    EXPECT_EQ(launcher::kNewObjectArray, env_slot(offsetof(JNINativeInterface_, NewObjectArray)));
    EXPECT_EQ(launcher::kSetObjectArrayElement, env_slot(offsetof(JNINativeInterface_, SetObjectArrayElement)));
    EXPECT_EQ(launcher::kExceptionCheck, env_slot(offsetof(JNINativeInterface_, ExceptionCheck)));
    EXPECT_EQ(launcher::kExceptionOccurred, env_slot(offsetof(JNINativeInterface_, ExceptionOccurred)));
    EXPECT_EQ(launcher::kGetObjectClass, env_slot(offsetof(JNINativeInterface_, GetObjectClass)));
    EXPECT_EQ(launcher::kGetMethodID, env_slot(offsetof(JNINativeInterface_, GetMethodID)));
    EXPECT_EQ(launcher::kCallObjectMethod, env_slot(offsetof(JNINativeInterface_, CallObjectMethod)));
    EXPECT_EQ(launcher::kGetStringUTFChars, env_slot(offsetof(JNINativeInterface_, GetStringUTFChars)));
    EXPECT_EQ(launcher::kReleaseStringUTFChars, env_slot(offsetof(JNINativeInterface_, ReleaseStringUTFChars)));
    // Every table entry is one pointer wide, so an index is an offset.
    EXPECT_EQ(sizeof(JNINativeInterface_) % sizeof(void*), 0u);
}

// The JavaVM has a function table of its own, separate from the environment's, so its index is
// measured against JNIInvokeInterface_.
TEST(JniSlots, AreTheHeadersIndexInTheInvocationTable)
{
    EXPECT_EQ(launcher::kDestroyJavaVM, env_slot(offsetof(JNIInvokeInterface_, DestroyJavaVM)));
}

// Size and offsets are both needed. Swapping two members of the same type, such as version and
// nOptions, leaves the size as it was, and only the offsets tell. The size in turn shows a missing
// or added member at the end, unless padding hides it.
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
    // Equal size is not enough: the same bits widen differently by sign. A jchar of 0xFFFF must
    // become 65535 and not -1.
    EXPECT_EQ(std::is_signed<launcher::jint>::value, std::is_signed<jint>::value);
    EXPECT_EQ(sizeof(launcher::jsize), sizeof(jsize));
    EXPECT_EQ(sizeof(launcher::jboolean), sizeof(jboolean));
    EXPECT_EQ(std::is_signed<launcher::jboolean>::value, std::is_signed<jboolean>::value);
    EXPECT_EQ(sizeof(launcher::jchar), sizeof(jchar));
    EXPECT_EQ(std::is_signed<launcher::jchar>::value, std::is_signed<jchar>::value);
    // The qualified name compiles only because the macro was undefined above; otherwise the
    // preprocessor would put the number after "launcher::". The header's own value comes from the
    // constant saved before that.
    EXPECT_EQ(launcher::JNI_VERSION_1_2, kHeaderVersion12);
    EXPECT_EQ(launcher::JNI_FALSE, kHeaderFalse);
    const launcher::jint results[] = {launcher::JNI_ERR,    launcher::JNI_EDETACHED, launcher::JNI_EVERSION,
                                      launcher::JNI_ENOMEM, launcher::JNI_EEXIST,    launcher::JNI_EINVAL};
    // The bound comes from results alone, so kHeaderResults must have at least as many entries. A
    // code added to one list belongs in the other, at the same place. The index in the message
    // tells which pair differs.
    for (size_t i = 0; i < sizeof results / sizeof results[0]; ++i)
        EXPECT_EQ(results[i], kHeaderResults[i]) << i;
}

}  // namespace
