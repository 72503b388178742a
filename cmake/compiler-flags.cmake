# Flags of every target: warnings, and output that does not depend on where
# or when it was built.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)

# brackmoor_flags: the compile and link options every target of this tree
# links, also setup programs built in another project's directories (the
# same inputs give the same program there) and the tests' 32-bit stand-in,
# a project of its own.
add_library(brackmoor_flags INTERFACE)
# The tree is this file's parent folder, whichever project includes it.
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH brackmoor_tree)
target_compile_options(brackmoor_flags INTERFACE
  $<$<COMPILE_LANGUAGE:C,CXX>:-Wall>
  $<$<COMPILE_LANGUAGE:C,CXX>:-Wextra>
  # No path of this machine in the objects: sources are named relative to the tree.
  $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${brackmoor_tree}/=>)

if(WIN32)
  target_compile_definitions(brackmoor_flags INTERFACE
    $<$<COMPILE_LANGUAGE:C,CXX>:_WIN32_WINNT=0x0601>
    $<$<COMPILE_LANGUAGE:C,CXX>:WIN32_LEAN_AND_MEAN>
    $<$<COMPILE_LANGUAGE:C,CXX>:NOMINMAX>
    $<$<COMPILE_LANGUAGE:C,CXX>:STRICT>)
  target_compile_options(brackmoor_flags INTERFACE
    $<$<COMPILE_LANGUAGE:C,CXX>:-ffunction-sections>
    $<$<COMPILE_LANGUAGE:C,CXX>:-fdata-sections>)
  # One file per program: the GCC, C++ and thread runtimes go in statically,
  # and the link records no time stamp.
  target_link_options(brackmoor_flags INTERFACE -static -Wl,--no-insert-timestamp -Wl,--gc-sections
                      -Wl,--dynamicbase -Wl,--nxcompat)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    target_link_options(brackmoor_flags INTERFACE -Wl,--high-entropy-va)
  endif()
  target_link_options(brackmoor_flags INTERFACE $<$<CONFIG:Release,MinSizeRel>:-s>)
endif()

# Native builds: sanitizers on everything, and coverage for the fuzzers.
option(BRACKMOOR_SANITIZE "Build with AddressSanitizer, UndefinedBehaviorSanitizer and fuzzer coverage (clang)" OFF)
if(BRACKMOOR_SANITIZE AND NOT WIN32)
  target_compile_options(brackmoor_flags INTERFACE -fsanitize=address,undefined,fuzzer-no-link
                         -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(brackmoor_flags INTERFACE -fsanitize=address,undefined)
endif()

# Options of the program code itself (not of test frameworks): no exceptions.
function(brackmoor_program_options target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
  # Without exceptions, 32-bit x86 code needs no DWARF unwind tables (the
  # dependency libraries leave them out too); they would only grow setup.exe.
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-fno-asynchronous-unwind-tables>)
  endif()
endfunction()
