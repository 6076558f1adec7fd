# The Windows build: zel.dll from the library's own sources against the
# toolchain's real <windows.h>, <ddraw.h> and <mmsystem.h>, a C host that
# loads it, and the checks that run on both. The virtual display, the test
# suite and the benchmarks are not part of it.
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
# zel.dll exports what the module-definition file names, and nothing else.
add_library(zel SHARED ${ZEL_SOURCES} src/driver/dll_main.cpp src/driver/zel.def)
target_include_directories(zel PUBLIC ${ZEL_PUBLIC_INCLUDE} PRIVATE src)
# <windows.h> may arrive before the seam does (through the public header),
# so its min and max macros are kept out for the whole build.
target_compile_definitions(zel PRIVATE NOMINMAX)
target_link_libraries(zel PRIVATE ddraw gdi32 winmm)
target_link_options(zel PRIVATE -static-libgcc -static-libstdc++ -Wl,--no-undefined -Wl,--fatal-warnings
  -Wl,--kill-at)
set_target_properties(zel PROPERTIES PREFIX "" IMPORT_PREFIX "")
# The import library the linker writes names the export by its plain name,
# which no __stdcall call refers to; dlltool's keeps the decorated symbol.
find_program(ZEL_DLLTOOL NAMES ${ZEL_MINGW_TRIPLE}-dlltool REQUIRED)
add_custom_command(TARGET zel POST_BUILD
  COMMAND "${ZEL_DLLTOOL}" -k -d "${CMAKE_CURRENT_SOURCE_DIR}/src/driver/zel.def" -D zel.dll
    -l "$<TARGET_LINKER_FILE:zel>"
  VERBATIM)

# The public header as C and C++ hosts see it with the real <windows.h>.
add_library(zel_header_hosts OBJECT tests/c_header.c tests/windows/cxx_header.cpp)
target_include_directories(zel_header_hosts PRIVATE include)
set_target_properties(zel_header_hosts PROPERTIES C_STANDARD 99)

# A host in C that loads zel.dll by name, as a Windows application does.
add_executable(zel_smoke_host tests/windows/smoke_host.c)
target_include_directories(zel_smoke_host PRIVATE include)
target_link_options(zel_smoke_host PRIVATE -static-libgcc)
add_dependencies(zel_smoke_host zel)

# A host in C that drives a whole session of zel.dll on Wine's DirectDraw,
# answering the display driver's escapes itself.
add_executable(zel_session_host tests/windows/session_host.c)
target_include_directories(zel_session_host PRIVATE include tests)
target_link_libraries(zel_session_host PRIVATE gdi32 winmm)
target_link_options(zel_session_host PRIVATE -static-libgcc)
add_dependencies(zel_session_host zel)

enable_testing()
find_program(ZEL_OBJDUMP NAMES ${ZEL_MINGW_TRIPLE}-objdump objdump REQUIRED)
add_test(NAME zel_dll_exports_only_zelDriverProc
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${ZEL_OBJDUMP} -DLIBRARY=$<TARGET_FILE:zel>
    -P "${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/check_dll.cmake")
add_test(NAME zel_smoke_host_under_wine
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/wine-run" $<TARGET_FILE:zel_smoke_host>
    $<TARGET_FILE_NAME:zel>
  WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
# The session on an X screen of each depth; Wine's overlays need its OpenGL.
foreach(depth 16 24)
  add_test(NAME zel_session_host_under_wine_${depth}bit
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/wine-run" --screen ${depth}
      $<TARGET_FILE:zel_session_host> $<TARGET_FILE_NAME:zel>
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
  set_tests_properties(zel_session_host_under_wine_${depth}bit PROPERTIES TIMEOUT 180)
endforeach()

# The install: zel.dll, its import library, the header and the package files.
include(cmake/install.cmake)
add_test(NAME zel_install_builds_hosts
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/check_install.sh" "${CMAKE_BINARY_DIR}"
    "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_GENERATOR}")
