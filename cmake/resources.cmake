# Resource scripts of the programs. The functions also serve projects that
# add this tree as a subdirectory, where this directory's variables are not
# seen: they find resources/ from their own location.

# brackmoor_resource_ids: resource.h, the resource ids that programs' code
# shares with their scripts.
add_library(brackmoor_resource_ids INTERFACE)
target_include_directories(brackmoor_resource_ids INTERFACE ${PROJECT_SOURCE_DIR}/resources)

# brackmoor_resource_dir(out): resources/, and in <out>_DEPENDS the files
# that every script pulls in.
function(brackmoor_resource_dir out)
  get_filename_component(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../resources ABSOLUTE)
  set(${out} ${dir} PARENT_SCOPE)
  set(${out}_DEPENDS ${dir}/common.rc ${dir}/resource.h ${dir}/version.h ${dir}/logo.ico ${dir}/brackmoor.manifest
      ${dir}/setup-translations.rc ${dir}/launcher-translations.rc PARENT_SCOPE)
endfunction()

# brackmoor_version_defines(out version): the resource script lines that set
# the version block to <version>, four numbers of 0 to 65535.
function(brackmoor_version_defines out version)
  set(numbers)
  if(version MATCHES "^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)$")
    set(numbers ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
    foreach(number ${numbers})
      string(LENGTH ${number} digits)
      if(digits GREATER 5 OR number GREATER 65535)
        set(numbers)
      endif()
    endforeach()
  endif()
  list(LENGTH numbers count)
  if(NOT count EQUAL 4)
    message(FATAL_ERROR "version \"${version}\": give four numbers of 0 to 65535 separated by dots, such as 2.4.1.7")
  endif()
  list(JOIN numbers "," binary)
  set(${out} "#define BRACKMOOR_VERSION_BINARY ${binary}\n#define BRACKMOOR_VERSION_TEXT \"${version}\"\n" PARENT_SCOPE)
endfunction()

# brackmoor_rc_string(out text): <text> as a string of a resource script, so
# that any path can be written into one: in quotes, a quote doubled and a
# backslash escaped (a path with a line break never gets here).
function(brackmoor_rc_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\"\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# brackmoor_write_file(file content): <file> holds <content> as it is (no
# variable of it replaced, unlike file(CONFIGURE)), written only when it
# differs, so what depends on it is not rebuilt for nothing.
function(brackmoor_write_file file content)
  file(WRITE "${file}.new" "${content}")
  file(COPY_FILE "${file}.new" "${file}" ONLY_IF_DIFFERENT)
  file(REMOVE "${file}.new")
endfunction()

# brackmoor_legacy_code_page_defines(out): the resource script line that
# takes the manifest without its active code page entry (and with all else
# it declares), written into the build tree. A program built so runs in the
# system's ANSI code page (1252 under Wine), as on Windows before 1903: tests
# show with it that no path the system had to change is ever acted on.
function(brackmoor_legacy_code_page_defines out)
  brackmoor_resource_dir(resources)
  file(READ ${resources}/brackmoor.manifest manifest)
  # Only the code page entry goes: every other setting stays as it is.
  string(REGEX REPLACE "[ ]*<activeCodePage[^\n]*</activeCodePage>\n" "" legacy "${manifest}")
  if(legacy STREQUAL manifest)
    message(FATAL_ERROR "brackmoor.manifest: no <activeCodePage> entry to leave out")
  endif()
  set(file ${CMAKE_BINARY_DIR}/legacy-code-page.manifest)
  file(CONFIGURE OUTPUT ${file} CONTENT "${legacy}" @ONLY)
  brackmoor_rc_string(name "${file}")
  set(${out} "#define BRACKMOOR_MANIFEST ${name}\n" PARENT_SCOPE)
endfunction()

# brackmoor_resources(target script [VERSION <version>] [LEGACY_CODE_PAGE]):
# compiles resources/<script> into target, rebuilt when any file it pulls in
# changes; its version block carries <version> (BRACKMOOR_VERSION by
# default). LEGACY_CODE_PAGE: the manifest without the UTF-8 code page.
function(brackmoor_resources target script)
  cmake_parse_arguments(arg "LEGACY_CODE_PAGE" "VERSION" "" ${ARGN})
  if(NOT arg_VERSION)
    set(arg_VERSION ${BRACKMOOR_VERSION})
  endif()
  brackmoor_version_defines(defines ${arg_VERSION})
  if(arg_LEGACY_CODE_PAGE)
    brackmoor_legacy_code_page_defines(legacy)
    string(APPEND defines "${legacy}")
  endif()
  brackmoor_resource_dir(resources)
  # Named apart from every script: a quoted include looks beside itself first.
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.resources/resources.rc)
  file(CONFIGURE OUTPUT ${rc} CONTENT "${defines}#include \"${script}\"\n")
  set_source_files_properties(${rc} PROPERTIES
    INCLUDE_DIRECTORIES ${resources}
    OBJECT_DEPENDS "${resources}/${script};${resources_DEPENDS}")
  target_sources(${target} PRIVATE ${rc})
endfunction()
