# liblzma and libbzip2 as imported static libraries. Windows targets take them
# from the prefix scripts/build-deps fills (Debian's source packages,
# cross-built once and kept in the build tree); native builds use Debian's
# -dev packages.
if(WIN32)
  set(BRACKMOOR_DEPS_ROOT "${PROJECT_SOURCE_DIR}/build/deps" CACHE PATH
      "Where the cross-built dependency libraries are kept, per target")
  set(deps_prefix "${BRACKMOOR_DEPS_ROOT}/${BRACKMOOR_TRIPLET}")
  # Configuring changes nothing on the machine: the scripts build the
  # libraries (scripts/build-deps may add apt sources with sudo).
  if(NOT EXISTS "${deps_prefix}/versions.txt" OR NOT EXISTS "${deps_prefix}/lib/liblzma.a"
     OR NOT EXISTS "${deps_prefix}/lib/libbz2.a")
    message(FATAL_ERROR "no dependency libraries in ${deps_prefix}: run scripts/build-deps ${BRACKMOOR_TRIPLET} ${deps_prefix}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${deps_prefix}/versions.txt")
  file(STRINGS "${deps_prefix}/xz-source.txt" BRACKMOOR_XZ_SOURCE LIMIT_COUNT 1)
  set(BRACKMOOR_XZ_SOURCE "${BRACKMOOR_XZ_SOURCE}" CACHE INTERNAL "xz-utils sources the libraries were built from")
  file(READ "${deps_prefix}/versions.txt" deps_versions)
  string(REPLACE "\n" "; " deps_versions "${deps_versions}")
  message(STATUS "Dependencies (${BRACKMOOR_TRIPLET}): ${deps_versions}")

  add_library(deps::lzma STATIC IMPORTED GLOBAL)
  set_target_properties(deps::lzma PROPERTIES
    IMPORTED_LOCATION "${deps_prefix}/lib/liblzma.a"
    INTERFACE_INCLUDE_DIRECTORIES "${deps_prefix}/include"
    INTERFACE_COMPILE_DEFINITIONS LZMA_API_STATIC)
  add_library(deps::bz2 STATIC IMPORTED GLOBAL)
  set_target_properties(deps::bz2 PROPERTIES
    IMPORTED_LOCATION "${deps_prefix}/lib/libbz2.a"
    INTERFACE_INCLUDE_DIRECTORIES "${deps_prefix}/include")
else()
  find_package(LibLZMA REQUIRED)
  find_package(BZip2 REQUIRED)
  add_library(deps::lzma ALIAS LibLZMA::LibLZMA)
  add_library(deps::bz2 ALIAS BZip2::BZip2)
endif()

# GoogleTest from Debian's googletest sources, for every target.
if(BRACKMOOR_TESTS)
  set(BRACKMOOR_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian's googletest package)")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${BRACKMOOR_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Built with the tree's flags (sanitizers, static runtimes) as the tests are.
  target_link_libraries(gtest PRIVATE brackmoor_flags)
  target_link_libraries(gtest_main PRIVATE brackmoor_flags)
endif()
