# Cross toolchain for the Windows DLL: Debian's mingw-w64 compilers for
# 32-bit x86 Windows, against the toolchain's own Windows headers and
# import libraries.
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
# Installed with zel.dll (lib/cmake/zel/), it is the toolchain of a host
# of one's own, and finds that install's package (docs/windows.md,
# "Cross-building your host").
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ZEL_MINGW_TRIPLE i686-w64-mingw32)
# The win32 thread model: the DLL then needs no libwinpthread beside it.
set(CMAKE_C_COMPILER ${ZEL_MINGW_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${ZEL_MINGW_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${ZEL_MINGW_TRIPLE}-windres)

# Headers and libraries come from the cross sysroot only; programs run on the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ZEL_MINGW_TRIPLE})
# Where this file lies in an installed zel, that prefix is a root too, so
# that find_package(zel) finds its package: under these rules the packages,
# headers and libraries are looked for beneath the roots alone
# (CMAKE_PREFIX_PATH is taken inside each of them).
get_filename_component(ZEL_TOOLCHAIN_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(EXISTS "${ZEL_TOOLCHAIN_PREFIX}/include/zel/driver_api.h")
  list(APPEND CMAKE_FIND_ROOT_PATH "${ZEL_TOOLCHAIN_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
