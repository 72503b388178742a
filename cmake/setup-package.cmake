# brackmoor_setup_package(<target> [MSI <package> [SINGLE_BLOCK] | PAYLOAD <bytes>] [KIND <kind>]
#                         [VERSION <version>] [OUTPUT_NAME <name>] [LEGACY_CODE_PAGE])
#
# A setup program around a payload, linked from the compiled setup code:
#   MSI      a Windows Installer package, compressed as setup expects it:
#            one xz stream of independent blocks of 8 MiB (LZMA2 with an
#            8 MiB dictionary, CRC64, sizes in every block header), which
#            setup decodes on all processors
#   SINGLE_BLOCK  with MSI: one block with a 64 MiB dictionary instead, a
#            little smaller, decoded on one processor
#   PAYLOAD  bytes embedded as they are (tests: broken or foreign payloads)
#   KIND     the payload kind, "msi" by default
#   VERSION  the version block's version, BRACKMOOR_VERSION by default
#   LEGACY_CODE_PAGE  the manifest without the UTF-8 code page (tests)
# Without MSI or PAYLOAD the program carries no payload. Another project
# that adds this tree with add_subdirectory calls it too (see README.md).
function(brackmoor_setup_package target)
  cmake_parse_arguments(arg "SINGLE_BLOCK;LEGACY_CODE_PAGE" "MSI;PAYLOAD;KIND;VERSION;OUTPUT_NAME" "" ${ARGN})
  if(NOT arg_KIND)
    set(arg_KIND msi)
  endif()
  if(NOT arg_VERSION)
    set(arg_VERSION ${BRACKMOOR_VERSION})
  endif()
  if(NOT CMAKE_RC_COMPILER_LOADED)
    message(FATAL_ERROR "brackmoor_setup_package(${target}): the RC language is not enabled here; "
                        "declare it in the project: project(<name> LANGUAGES C CXX RC)")
  endif()
  brackmoor_resource_dir(resources)
  brackmoor_version_defines(defines ${arg_VERSION})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.payload)
  file(MAKE_DIRECTORY ${dir})

  if(arg_LEGACY_CODE_PAGE)
    brackmoor_legacy_code_page_defines(legacy)
    string(APPEND defines "${legacy}")
  endif()
  set(rc "${defines}#include \"setup.rc\"\n")
  set(depends ${resources}/setup.rc)
  if(arg_MSI)
    get_filename_component(package ${arg_MSI} ABSOLUTE)
    set(bytes ${dir}/payload.xz)
    if(arg_SINGLE_BLOCK)
      set(layout --lzma2=preset=9e,dict=64MiB --threads=1)
    else()
      # xz's multi-threaded encoder writes the sizes the parallel decoder
      # needs into each block header; its output does not depend on the
      # number of threads.
      set(layout --lzma2=preset=9e,dict=8MiB --block-size=8MiB --threads=0)
    endif()
    add_custom_command(OUTPUT ${bytes}
      COMMAND ${BRACKMOOR_XZ} --format=xz --check=crc64 ${layout} --stdout ${package} > ${bytes}
      DEPENDS ${package} VERBATIM)
  elseif(arg_PAYLOAD)
    get_filename_component(bytes ${arg_PAYLOAD} ABSOLUTE)
  endif()
  if(bytes)
    string(APPEND rc "IDR_PAYLOAD RCDATA \"${bytes}\"\n")
    list(APPEND depends ${bytes})
  endif()
  # With a payload, sections start on page boundaries in the file too, so
  # the loader can map the payload from the file instead of reading it into
  # private memory (Wine reads images it cannot map).
  file(CONFIGURE OUTPUT ${dir}/payload.rc CONTENT "${rc}")
  string(REPLACE "\"" "\\\"" kind "${arg_KIND}")
  file(CONFIGURE OUTPUT ${dir}/payload_kind.cpp
       CONTENT "// What this setup's payload is.\nextern const char* payload_kind;\nconst char* payload_kind = \"${kind}\";\n")

  add_executable(${target} WIN32 ${dir}/payload_kind.cpp ${dir}/payload.rc)
  set_source_files_properties(${dir}/payload.rc PROPERTIES
    INCLUDE_DIRECTORIES ${resources}
    OBJECT_DEPENDS "${depends};${resources_DEPENDS}")
  target_link_libraries(${target} PRIVATE setup_core)
  # This tree's link options, also where the caller's directory lacks them.
  get_property(link_options GLOBAL PROPERTY BRACKMOOR_LINK_OPTIONS)
  target_link_options(${target} PRIVATE ${link_options})
  if(bytes)
    target_link_options(${target} PRIVATE -Wl,--file-alignment,0x1000)
  endif()
  brackmoor_program_options(${target})
  if(arg_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${arg_OUTPUT_NAME})
  endif()
endfunction()
