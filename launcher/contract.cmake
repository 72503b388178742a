# brackmoor_launcher_contract: the launcher's contract with the Java runtimes
# it starts (its JNI subset, the main class, the lock file), for the
# stand-in runtime. Included by launcher/CMakeLists.txt, and by the 32-bit
# stand-in's own build (tests/stand-in-32/).
add_library(brackmoor_launcher_contract INTERFACE)
target_sources(brackmoor_launcher_contract INTERFACE FILE_SET HEADERS BASE_DIRS ${CMAKE_CURRENT_LIST_DIR}
               FILES ${CMAKE_CURRENT_LIST_DIR}/application.h ${CMAKE_CURRENT_LIST_DIR}/jni_subset.h)
