# The tests' stand-in Java runtime, laid out as Java homes by the tests:
# the demo runtime's source built with the stand-in control
# (stand_in_control.cpp), which logs to JVM_LOG and ends, fails or crashes as
# the JVM_* variables ask (demo/runtime/stand_in_runtime.h). Included by
# tests/CMakeLists.txt for the launcher's tests.
set(stand_in_source ${PROJECT_SOURCE_DIR}/demo/runtime)
set(runtime_dir ${CMAKE_BINARY_DIR}/stand-in-runtime)

# java.exe, and javaw.exe as a copy of it (the two differ only in name).
add_executable(stand-in-java ${stand_in_source}/stand_in_java.cpp ${stand_in_source}/stand_in_control.cpp)
target_link_libraries(stand-in-java PRIVATE brackmoor_launcher_contract brackmoor_flags)
set_target_properties(stand-in-java PROPERTIES OUTPUT_NAME java RUNTIME_OUTPUT_DIRECTORY ${runtime_dir})
add_custom_command(OUTPUT ${runtime_dir}/javaw.exe
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:stand-in-java> ${runtime_dir}/javaw.exe
  DEPENDS stand-in-java VERBATIM)
add_custom_target(stand-in-javaw DEPENDS ${runtime_dir}/javaw.exe)

# jvm.dll, reporting only (the demo application's box left out).
include(stand-in-jvm.cmake)
brackmoor_stand_in_jvm(stand-in-jvm ${runtime_dir})

# The same with the version resource of a Java 11 jvm.dll, which a
# launcher reads when its home has no release file.
brackmoor_stand_in_jvm(stand-in-jvm-11 ${CMAKE_BINARY_DIR}/stand-in-runtime-11 ${stand_in_source}/stand_in_version_11.rc)

# The same built for 32-bit Windows, as a 32-bit Java runtime ships it: one
# the 64-bit launcher cannot load. It is a project of its own (stand-in-32/)
# configured with the x86 toolchain file as part of this build, with this
# build's generator and build type. Its own build runs on every build and
# rebuilds jvm.dll when a source, header or flag of it changed.
include(ExternalProject)
set(runtime_32_dir ${CMAKE_BINARY_DIR}/stand-in-runtime-32)
ExternalProject_Add(stand-in-jvm-32
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/stand-in-32
  BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/stand-in-32
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchain-i686-w64-mingw32.cmake
             -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
             -DBRACKMOOR_STAND_IN_DIR=${runtime_32_dir}
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${runtime_32_dir}/jvm.dll
  INSTALL_COMMAND "")
