# brackmoor_setup_package(<target> [MSI <package> [SINGLE_BLOCK] | PAYLOAD <bytes>] [KIND <kind>]
#                         [VERSION <version>] [OUTPUT_NAME <name>] [SIGN <pfx> [TIMESTAMP <url>]]
#                         [LEGACY_CODE_PAGE])
#
# A setup program around a payload, linked from the compiled setup code:
#   MSI      a Windows Installer package, compressed as setup expects it:
#            one xz stream of independent blocks of 8 MiB (LZMA2 with an
#            8 MiB dictionary, CRC64, sizes in every block header), which
#            setup decodes on all processors
#   SINGLE_BLOCK  with MSI: one block with a 64 MiB dictionary instead, a
#            little smaller, decoded on one processor
#   PAYLOAD  bytes embedded as they are (tests: broken or foreign payloads)
#   KIND     the payload kind, "msi" by default: 1 to 32 letters, digits,
#            "-", "_" and "."; a kind that setup would install as a Windows
#            Installer package without being "msi" (its first three letters
#            are msi, in any case) is refused
#   VERSION  the version block's version, one to four numbers of 0 to 65535
#            padded to four (3.1 gives 3.1.0.0); by default the package's
#            ProductVersion padded so (3.1.2 gives 3.1.2.0), read when the
#            payload is built, and BRACKMOOR_VERSION without a package; a
#            VERSION that is not the package's is taken, with a warning
#   SIGN     sign the program with Authenticode with the certificate and
#            key in <pfx>, once it is linked; the password comes from the
#            environment variable BRACKMOOR_SIGN_PASSWORD, at configure time
#            (to check the certificate) and at build time (to sign); it is
#            never written into the build files
#   TIMESTAMP  with SIGN: counter-sign by the RFC 3161 time-stamping server
#            at <url> (BRACKMOOR_TIMESTAMP_TIMEOUT seconds to answer, 60 by
#            default)
#   LEGACY_CODE_PAGE  the manifest without the UTF-8 code page (tests)
# Without MSI or PAYLOAD the program carries no payload. The arguments are
# checked as scripts/make-setup checks its options (with
# scripts/lib/input-checks.sh): a bad one stops configure with one line
# naming it and what is wrong; paths and the URL with a control character
# are refused. A package made by this build (the output of a custom
# command) is checked when the payload is built. The payload is rebuilt
# when the package's content changes, whatever its time stamp. Another
# project that adds this tree with add_subdirectory calls it too (see
# docs/release-engineering.md); for the same inputs it makes the same
# program, byte for byte, as scripts/make-setup.

# brackmoor_setup_package_refuse(text): the one line that stops configure,
# after the name of the call ${tool} (a leading blank keeps CMake from
# wrapping it). Functions, not macros, so that the values they are given are
# never read again as CMake code.
function(brackmoor_setup_package_refuse text)
  message(FATAL_ERROR " ${tool}: ${text}")
endfunction()

# brackmoor_setup_package_check(what option value): the check <what> of
# scripts/check-input for the argument <option> <value> (relative to
# ${input_dir}), or its refusal as the line that stops configure; what the
# check prints (a version's four numbers) in ${checked_output}.
function(brackmoor_setup_package_check what option value)
  execute_process(COMMAND ${scripts}/check-input "${tool}" ${what} ${option} "${value}"
                  WORKING_DIRECTORY ${input_dir}
                  RESULT_VARIABLE checked OUTPUT_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_VARIABLE refusal ERROR_STRIP_TRAILING_WHITESPACE)
  if(NOT checked EQUAL 0)
    message(FATAL_ERROR " ${refusal}")
  endif()
  set(checked_output "${output}" PARENT_SCOPE)
endfunction()

# brackmoor_setup_package_check_inputs(): every package (MSI) or payload
# (PAYLOAD) the calls named (BRACKMOOR_SETUP_PACKAGE_INPUT_<n>_*), checked
# at the end of configure: one that a custom command of this build makes is
# checked when it is built; any other must be there and, for MSI, be a
# Windows Installer package (configure runs again when it changes). The
# calls' values are handed over as properties, never as code.
function(brackmoor_setup_package_check_inputs)
  get_property(count GLOBAL PROPERTY BRACKMOOR_SETUP_PACKAGE_INPUTS)
  foreach(n RANGE 1 ${count})
    foreach(field tool scripts input_dir input given path)
      get_property(${field} GLOBAL PROPERTY BRACKMOOR_SETUP_PACKAGE_INPUT_${n}_${field})
    endforeach()
    brackmoor_setup_package_check_input("${tool}" "${scripts}" "${input_dir}" "${input}" "${given}" "${path}")
  endforeach()
endfunction()

# brackmoor_setup_package_check_input(tool scripts dir option given path):
# the check of one package or payload <given>, at <path>.
function(brackmoor_setup_package_check_input tool scripts dir option given path)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs scope)
    get_source_file_property(made "${path}" DIRECTORY "${scope}" GENERATED)
    if(made)
      return()
    endif()
    get_property(subdirs DIRECTORY "${scope}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
  endwhile()
  if(option STREQUAL MSI)
    set(input_dir "${dir}")
    brackmoor_setup_package_check(package MSI "${given}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
  elseif(NOT EXISTS "${path}")
    brackmoor_setup_package_refuse("PAYLOAD ${given}: no such file")
  elseif(IS_DIRECTORY "${path}")
    brackmoor_setup_package_refuse("PAYLOAD ${given}: is a directory, not a payload")
  endif()
endfunction()

function(brackmoor_setup_package target)
  set(flags SINGLE_BLOCK LEGACY_CODE_PAGE)
  set(values MSI PAYLOAD KIND VERSION OUTPUT_NAME SIGN TIMESTAMP)
  cmake_parse_arguments(arg "${flags}" "${values}" "" ${ARGN})
  set(tool "brackmoor_setup_package(${target})")
  set(scripts ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts)
  set(input_dir ${CMAKE_CURRENT_SOURCE_DIR})
  set(input)
  set(bytes)
  if(arg_UNPARSED_ARGUMENTS)
    list(GET arg_UNPARSED_ARGUMENTS 0 stray)
    list(JOIN flags ", " flag_list)
    list(JOIN values ", " value_list)
    brackmoor_setup_package_refuse("${stray}: is not an argument of brackmoor_setup_package (it takes ${value_list} with a value, and ${flag_list})")
  endif()
  # A keyword's value is never itself a keyword, so each word that is one
  # counts.
  set(given_keywords)
  foreach(word IN LISTS ARGN)
    if(word IN_LIST flags OR word IN_LIST values)
      if(word IN_LIST given_keywords)
        brackmoor_setup_package_refuse("${word} is given twice")
      endif()
      list(APPEND given_keywords ${word})
    endif()
  endforeach()
  if(arg_KEYWORDS_MISSING_VALUES)
    list(GET arg_KEYWORDS_MISSING_VALUES 0 keyword)
    brackmoor_setup_package_refuse("${keyword} needs a value")
  endif()
  if(DEFINED arg_MSI AND DEFINED arg_PAYLOAD)
    brackmoor_setup_package_refuse("give MSI or PAYLOAD, not both")
  endif()
  if(arg_SINGLE_BLOCK AND NOT DEFINED arg_MSI)
    brackmoor_setup_package_refuse("SINGLE_BLOCK goes with MSI")
  endif()
  if(DEFINED arg_TIMESTAMP AND NOT DEFINED arg_SIGN)
    brackmoor_setup_package_refuse("TIMESTAMP goes with SIGN")
  endif()
  if(NOT arg_KIND)
    set(arg_KIND msi)
  endif()
  brackmoor_setup_package_check(kind KIND "${arg_KIND}")
  foreach(keyword MSI PAYLOAD SIGN OUTPUT_NAME)
    if(DEFINED arg_${keyword})
      brackmoor_setup_package_check(path ${keyword} "${arg_${keyword}}")
    endif()
  endforeach()
  if(DEFINED arg_VERSION)
    # The four numbers go into the version block; a warning names the
    # version as it was given.
    brackmoor_setup_package_check(version VERSION "${arg_VERSION}")
    brackmoor_version_defines(defines ${checked_output})
  else()
    brackmoor_version_defines(defines ${BRACKMOOR_VERSION})
  endif()
  if(NOT CMAKE_RC_COMPILER_LOADED)
    message(FATAL_ERROR "brackmoor_setup_package(${target}): the RC language is not enabled here; "
                        "declare it in the project: project(<name> LANGUAGES C CXX RC)")
  endif()

  # The package or payload is checked once configure has seen every
  # directory, so that one made by the build is known as such.
  if(DEFINED arg_MSI)
    set(input MSI)
  elseif(DEFINED arg_PAYLOAD)
    set(input PAYLOAD)
  endif()
  if(input)
    set(given "${arg_${input}}")
    get_filename_component(path "${given}" ABSOLUTE)
    # The full path goes into the build files: its folders must be fit too.
    brackmoor_setup_package_check(path ${input} "${path}")
    get_property(count GLOBAL PROPERTY BRACKMOOR_SETUP_PACKAGE_INPUTS)
    if(NOT count)
      set(count 0)
      cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL brackmoor_setup_package_check_inputs)
    endif()
    math(EXPR count "${count} + 1")
    set_property(GLOBAL PROPERTY BRACKMOOR_SETUP_PACKAGE_INPUTS ${count})
    foreach(field tool scripts input_dir input given path)
      set_property(GLOBAL PROPERTY BRACKMOOR_SETUP_PACKAGE_INPUT_${count}_${field} "${${field}}")
    endforeach()
  endif()
  if(DEFINED arg_TIMESTAMP)
    brackmoor_setup_package_check(url TIMESTAMP "${arg_TIMESTAMP}")
  endif()
  if(DEFINED arg_SIGN)
    brackmoor_setup_package_check(certificate SIGN "${arg_SIGN}")
    get_filename_component(certificate "${arg_SIGN}" ABSOLUTE)
    brackmoor_setup_package_check(path SIGN "${certificate}")
  endif()

  brackmoor_resource_dir(resources)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.payload)
  file(MAKE_DIRECTORY ${dir})
  set(version_lines ${dir}/payload-version.rch)
  set(rc "#include \"payload-version.rch\"\n")
  if(arg_LEGACY_CODE_PAGE)
    brackmoor_legacy_code_page_defines(legacy)
    string(APPEND rc "${legacy}")
  endif()
  string(APPEND rc "#include \"setup.rc\"\n")
  set(depends ${resources}/setup.rc ${version_lines})
  if(input)
    # The package's digest, written anew only when the content differs: the
    # steps after it follow the content, not the time stamp (a package
    # replaced by another with an older time stamp is wrapped again). The
    # step runs at every build; its never-made output makes it so.
    set(digest ${dir}/package.sha256)
    add_custom_command(OUTPUT ${dir}/package.digest-check BYPRODUCTS ${digest}
      COMMAND sh -c "sha256sum <\"$0\" >\"$1.new\" && \"$2\" -E copy_if_different \"$1.new\" \"$1\" && rm -f \"$1.new\""
              ${path} ${digest} ${CMAKE_COMMAND}
      DEPENDS ${path} VERBATIM)
    set_source_files_properties(${dir}/package.digest-check PROPERTIES SYMBOLIC TRUE)
  endif()
  if(DEFINED arg_MSI)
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
      COMMAND ${scripts}/check-input ${tool} package MSI ${path}
      COMMAND ${BRACKMOOR_XZ} --format=xz --check=crc64 ${layout} --stdout ${path} > ${bytes}
      DEPENDS ${digest} VERBATIM)
    # The version block's lines, from the package as it is built.
    add_custom_command(OUTPUT ${version_lines}
      COMMAND sh -c "\"$0\" \"$1\" version-defines MSI \"$2\" \"$3\" > \"$4.new\" && mv \"$4.new\" \"$4\""
              ${scripts}/check-input ${tool} ${path} "${arg_VERSION}" ${version_lines}
      DEPENDS ${digest} VERBATIM)
  else()
    brackmoor_write_file(${version_lines} "${defines}")
    if(DEFINED arg_PAYLOAD)
      set(bytes ${path})
      list(APPEND depends ${digest})
    endif()
  endif()
  if(bytes)
    brackmoor_rc_string(name "${bytes}")
    string(APPEND rc "IDR_PAYLOAD RCDATA ${name}\n")
    list(APPEND depends ${bytes})
  endif()
  # The kind was checked to be letters, digits, "-", "_" and ".": none of
  # them needs escaping in a resource script's string.
  string(APPEND rc "IDR_PAYLOAD_KIND PAYLOADKIND { \"${arg_KIND}\\0\" }\n")
  brackmoor_write_file(${dir}/payload.rc "${rc}")

  add_executable(${target} WIN32 ${dir}/payload.rc)
  # Its code is all setup's: the link is C++'s.
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
  if(input)
    target_sources(${target} PRIVATE ${dir}/package.digest-check)
  endif()
  set_source_files_properties(${dir}/payload.rc PROPERTIES
    INCLUDE_DIRECTORIES ${resources}
    OBJECT_DEPENDS "${depends};${resources_DEPENDS}")
  target_link_libraries(${target} PRIVATE setup_core)
  # This tree's compile and link options, also where the caller's directory
  # lacks them: the same inputs give the same program.
  target_link_libraries(${target} PRIVATE brackmoor_flags)
  # With a payload, sections start on page boundaries in the file too, so
  # the loader can map the payload from the file instead of reading it into
  # private memory (Wine reads images it cannot map).
  if(bytes)
    target_link_options(${target} PRIVATE -Wl,--file-alignment,0x1000)
  endif()
  brackmoor_program_options(${target})
  if(arg_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${arg_OUTPUT_NAME})
  endif()
  if(DEFINED arg_SIGN)
    # Signed in place once linked; a failed signing removes the unsigned
    # program, so the next build links and signs it again.
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${scripts}/sign-program ${tool} $<TARGET_FILE_NAME:${target}> $<TARGET_FILE:${target}>
              $<TARGET_FILE:${target}> "Brackmoor Setup" ${certificate} ${arg_TIMESTAMP}
      VERBATIM)
  endif()
endfunction()
