# brackmoor_stand_in_jvm(target output_dir [sources...]): the tests' stand-in
# jvm.dll, the demo runtime's source built with the stand-in control
# (stand_in_control.cpp) and the sources given, as output_dir/jvm.dll.
# Shared by the x64 build's tests (stand-in-runtime.cmake) and the 32-bit
# stand-in's own project (stand-in-32/), which links the same targets.
function(brackmoor_stand_in_jvm target output_dir)
  set(source ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../demo/runtime)
  add_library(${target} SHARED ${source}/stand_in_jvm.cpp ${source}/stand_in_control.cpp ${ARGN})
  target_link_libraries(${target} PRIVATE brackmoor_launcher_contract brackmoor_flags)
  # Import libraries apart, as the jvm.dll builds are named alike.
  set_target_properties(${target} PROPERTIES OUTPUT_NAME jvm PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${output_dir}
                        ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target})
endfunction()
