# The default toolchain on Linux: the host's compilers producing 32-bit x86
# code, and the i386 multiarch libraries. -m32 sits in the compile flags
# alone, which every link line carries too: a user's own CMAKE_<LANG>_FLAGS
# then replace it whole and the build stays of one width, so the project's
# pointer-size check can say what went wrong.
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
# pkg-config of the same architecture, which finds the i386 libraries
# (FFmpeg's, for zel-play) and not the host's.
find_program(PKG_CONFIG_EXECUTABLE NAMES i686-linux-gnu-pkg-config i386-linux-gnu-pkg-config)
