# Shared part of the mingw-w64 toolchain files: the including file sets
# BRACKMOOR_TRIPLET and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)

# The -posix compilers: Debian's googletest needs their thread support.
set(CMAKE_C_COMPILER ${BRACKMOOR_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRACKMOOR_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${BRACKMOOR_TRIPLET}-windres)
set(CMAKE_AR ${BRACKMOOR_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${BRACKMOOR_TRIPLET}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${BRACKMOOR_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the Windows test programs under Wine, in the project's prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
