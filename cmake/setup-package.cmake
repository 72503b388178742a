# brackmoor_setup_package(<target> [MSI <package> [SINGLE_BLOCK] | PAYLOAD <bytes>] [KIND <kind>]
#                         [OUTPUT_NAME <name>])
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
# Without MSI or PAYLOAD the program carries no payload.
function(brackmoor_setup_package target)
  cmake_parse_arguments(arg "SINGLE_BLOCK" "MSI;PAYLOAD;KIND;OUTPUT_NAME" "" ${ARGN})
  if(NOT arg_KIND)
    set(arg_KIND msi)
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.payload)
  file(MAKE_DIRECTORY ${dir})

  set(rc "#include \"setup.rc\"\n")
  set(depends ${BRACKMOOR_RESOURCE_DIR}/setup.rc)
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
    string(APPEND rc "12 RCDATA \"${bytes}\"\n")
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
    INCLUDE_DIRECTORIES ${BRACKMOOR_RESOURCE_DIR}
    OBJECT_DEPENDS "${depends};${BRACKMOOR_RESOURCE_DIR}/common.rc;${BRACKMOOR_RESOURCE_DIR}/version.h;${BRACKMOOR_RESOURCE_DIR}/logo.ico;${BRACKMOOR_RESOURCE_DIR}/brackmoor.manifest")
  target_link_libraries(${target} PRIVATE setup_core)
  if(bytes)
    target_link_options(${target} PRIVATE -Wl,--file-alignment,0x1000)
  endif()
  brackmoor_program_options(${target})
  if(arg_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${arg_OUTPUT_NAME})
  endif()
endfunction()
