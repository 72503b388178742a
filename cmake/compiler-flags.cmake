# Flags of every target: warnings, and output that does not depend on where
# or when it was built.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)

set(compile_options
  $<$<COMPILE_LANGUAGE:C,CXX>:-Wall>
  $<$<COMPILE_LANGUAGE:C,CXX>:-Wextra>
  # No path of this machine in the objects: sources are named relative to the tree.
  $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>
)
set(compile_definitions)

if(WIN32)
  list(APPEND compile_definitions
    $<$<COMPILE_LANGUAGE:C,CXX>:_WIN32_WINNT=0x0601>
    $<$<COMPILE_LANGUAGE:C,CXX>:WIN32_LEAN_AND_MEAN>
    $<$<COMPILE_LANGUAGE:C,CXX>:NOMINMAX>
    $<$<COMPILE_LANGUAGE:C,CXX>:STRICT>)
  list(APPEND compile_options
    $<$<COMPILE_LANGUAGE:C,CXX>:-ffunction-sections>
    $<$<COMPILE_LANGUAGE:C,CXX>:-fdata-sections>)
  # One file per program: the GCC, C++ and thread runtimes go in statically,
  # and the link records no time stamp.
  set(link_options -static -Wl,--no-insert-timestamp -Wl,--gc-sections -Wl,--dynamicbase -Wl,--nxcompat)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    list(APPEND link_options -Wl,--high-entropy-va)
  endif()
  list(APPEND link_options $<$<CONFIG:Release,MinSizeRel>:-s>)
  add_link_options(${link_options})
endif()
add_compile_options(${compile_options})
add_compile_definitions(${compile_definitions})
# For setup programs built in another project's directories.
set_property(GLOBAL PROPERTY BRACKMOOR_COMPILE_OPTIONS "${compile_options}")
set_property(GLOBAL PROPERTY BRACKMOOR_COMPILE_DEFINITIONS "${compile_definitions}")
set_property(GLOBAL PROPERTY BRACKMOOR_LINK_OPTIONS "${link_options}")

# Options of the program code itself (not of test frameworks): no exceptions.
function(brackmoor_program_options target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
  # Without exceptions, 32-bit x86 code needs no DWARF unwind tables (the
  # dependency libraries leave them out too); they would only grow setup.exe.
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-fno-asynchronous-unwind-tables>)
  endif()
endfunction()

# Native builds: sanitizers on everything, and coverage for the fuzzers.
option(BRACKMOOR_SANITIZE "Build with AddressSanitizer, UndefinedBehaviorSanitizer and fuzzer coverage (clang)" OFF)
if(BRACKMOOR_SANITIZE AND NOT WIN32)
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
