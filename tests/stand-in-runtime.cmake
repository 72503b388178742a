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
add_library(stand-in-jvm SHARED ${stand_in_source}/stand_in_jvm.cpp ${stand_in_source}/stand_in_control.cpp)
target_link_libraries(stand-in-jvm PRIVATE brackmoor_launcher_contract brackmoor_flags)
# Import libraries apart, as the jvm.dll builds are named alike.
set_target_properties(stand-in-jvm PROPERTIES OUTPUT_NAME jvm PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${runtime_dir}
                      ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/stand-in-jvm)

# The same with the version resource of a Java 11 jvm.dll, which a
# launcher reads when its home has no release file.
add_library(stand-in-jvm-11 SHARED ${stand_in_source}/stand_in_jvm.cpp ${stand_in_source}/stand_in_control.cpp
                                   ${stand_in_source}/stand_in_version_11.rc)
target_link_libraries(stand-in-jvm-11 PRIVATE brackmoor_launcher_contract brackmoor_flags)
set_target_properties(stand-in-jvm-11 PROPERTIES OUTPUT_NAME jvm PREFIX "" RUNTIME_OUTPUT_DIRECTORY
                      ${CMAKE_BINARY_DIR}/stand-in-runtime-11 ARCHIVE_OUTPUT_DIRECTORY
                      ${CMAKE_CURRENT_BINARY_DIR}/stand-in-jvm-11)

# The same source built for 32-bit Windows, as a 32-bit Java runtime ships
# it: one the 64-bit launcher cannot load.
set(jvm_32 ${CMAKE_BINARY_DIR}/stand-in-runtime-32/jvm.dll)
add_custom_command(OUTPUT ${jvm_32}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/stand-in-runtime-32
  COMMAND i686-w64-mingw32-g++-posix -shared -O1 -static -Wl,--no-insert-timestamp
          -I ${PROJECT_SOURCE_DIR}/launcher -o ${jvm_32} ${stand_in_source}/stand_in_jvm.cpp
          ${stand_in_source}/stand_in_control.cpp
  DEPENDS ${stand_in_source}/stand_in_jvm.cpp ${stand_in_source}/stand_in_control.cpp
          ${stand_in_source}/stand_in_runtime.h ${PROJECT_SOURCE_DIR}/launcher/jni_subset.h
          ${PROJECT_SOURCE_DIR}/launcher/application.h
  VERBATIM)
add_custom_target(stand-in-jvm-32 DEPENDS ${jvm_32})
