# Cross toolchain for the Windows DLL: Debian's mingw-w64 compilers for
# 32-bit x86 Windows, against the toolchain's own Windows headers and
# import libraries.
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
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
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
