# The Windows build: zel.dll from the library's objects, compiled against the
# toolchain's real <windows.h>, <ddraw.h> and <mmsystem.h>, and the escape
# responder; with ZEL_BUILD_TESTS, the C hosts that load it and the checks
# that run on both; with ZEL_BUILD_EXAMPLES, the C example host run under
# Wine with the responder; with ZEL_TEST_INSTALL, the install's test. The
# virtual display, the suite and the benchmarks are not part of it.
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
# zel.dll: the library's objects and its DLL entry. It exports what the
# module-definition file names, and nothing else.
add_library(zel SHARED src/driver/dll_main.cpp src/driver/zel.def)
target_include_directories(zel PUBLIC ${ZEL_PUBLIC_INCLUDE})
target_link_libraries(zel PRIVATE zel_objects ddraw gdi32 winmm)
# The processor floor (docs/windows.md): the Pentium, on which NT 4.0 ran.
# No CMOV, MMX or SSE in ordinary code; later instructions only in the
# functions chosen at run time, by their own target attributes.
set(ZEL_WINDOWS_MARCH -march=pentium -mtune=generic)
# The library's code throws nothing and needs no type information or
# guarded statics: nothing of the C++ runtime comes with it.
# Each function and datum in a section of its own, so that the link keeps
# only what zelDriverProc and DllMain reach.
foreach(unit zel zel_objects zel_cpu)
  target_compile_options(${unit} PRIVATE ${ZEL_WINDOWS_MARCH} -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections)
endforeach()
# DllMain is the DLL's entry itself: the C runtime's start-up (built for
# later processors than the DLL's floor) has nothing to do for the library,
# which has no static constructors and calls only msvcrt.dll's functions,
# which start themselves.
target_link_options(zel PRIVATE -static-libgcc -static-libstdc++ -Wl,--no-undefined -Wl,--fatal-warnings
  -Wl,--kill-at -nostartfiles -Wl,--entry=_DllMain@12 -Wl,--gc-sections)
set_target_properties(zel PROPERTIES PREFIX "" IMPORT_PREFIX "")
# The import library the linker writes names the export by its plain name,
# which no __stdcall call refers to; dlltool's keeps the decorated symbol.
find_program(ZEL_DLLTOOL NAMES ${ZEL_MINGW_TRIPLE}-dlltool REQUIRED)
add_custom_command(TARGET zel POST_BUILD
  COMMAND "${ZEL_DLLTOOL}" -k -d "${CMAKE_CURRENT_SOURCE_DIR}/src/driver/zel.def" -D zel.dll
    -l "$<TARGET_LINKER_FILE:zel>"
  VERBATIM)
# zel.dll as it ships: stripped, its debug information in zel.dll.debug
# beside it, which the DLL names (.gnu_debuglink) for a debugger to find.
find_program(ZEL_OBJCOPY NAMES ${ZEL_MINGW_TRIPLE}-objcopy REQUIRED)
add_custom_command(TARGET zel POST_BUILD
  COMMAND "${ZEL_OBJCOPY}" --only-keep-debug "$<TARGET_FILE:zel>" "$<TARGET_FILE:zel>.debug"
  COMMAND "${ZEL_OBJCOPY}" --strip-all "--add-gnu-debuglink=$<TARGET_FILE:zel>.debug" "$<TARGET_FILE:zel>"
  VERBATIM)

# The escape responder: a static library a Windows host links in its debug
# builds, to answer zel.dll's escapes where no display driver does.
# Its overlay engine is C++ over the scan-out kernels and the CPU module,
# compiled into the responder's own objects: a C host links the library
# alone, with nothing of the C++ runtime to find.
add_library(zel_responder_engine OBJECT src/escape_responder/overlay_engine.cpp
  src/escape_responder/overlay_compose.cpp src/cpu/cpu.cpp ${ZEL_SCANOUT_SOURCES})
target_include_directories(zel_responder_engine PRIVATE ${ZEL_PUBLIC_INCLUDE} "${CMAKE_CURRENT_SOURCE_DIR}/src")
target_compile_options(zel_responder_engine PRIVATE ${ZEL_WINDOWS_MARCH} -fno-exceptions -fno-rtti
  -fno-threadsafe-statics -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections)
add_library(zelresponder STATIC src/escape_responder/escape_responder.c src/escape_responder/import_slots.c
  src/escape_responder/directdraw_watch.c
  $<TARGET_OBJECTS:zel_responder_engine>)
target_include_directories(zelresponder PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
target_compile_options(zelresponder PRIVATE ${ZEL_WINDOWS_MARCH})
# Only what NT 4.0 has: a call that needs a later Windows does not compile.
target_compile_definitions(zelresponder PRIVATE _WIN32_WINNT=0x0400)
target_compile_definitions(zel_responder_engine PRIVATE WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0400)
target_include_directories(zelresponder PUBLIC ${ZEL_PUBLIC_INCLUDE})
target_link_libraries(zelresponder PUBLIC gdi32 user32 winmm)
set_target_properties(zelresponder PROPERTIES EXPORT_NAME escape_responder)

# zel-play.exe, the player, from zel-play's sources with Windows' pieces.
if(ZEL_BUILD_PLAY)
  add_subdirectory(zel-play)
endif()

# The install: zel.dll, its import library, the responder, the headers and
# the package files.
include(cmake/install.cmake)
# The debug information with a debug build alone.
install(FILES "$<TARGET_FILE:zel>.debug" DESTINATION "${CMAKE_INSTALL_BINDIR}" CONFIGURATIONS Debug)
# For a host of one's own: the toolchain that cross-builds it and finds this
# package, and the command that runs it under Wine.
install(FILES cmake/mingw-i686.cmake DESTINATION "${ZEL_CMAKE_DIR}")
install(PROGRAMS tests/windows/wine-run DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME zel-wine-run)

# The session on an X screen of each depth; Wine's overlays need its OpenGL.
set(ZEL_WINE_DEPTHS 16 24)

if(ZEL_BUILD_TESTS)
  # The public headers as C and C++ hosts see them with the real <windows.h>.
  add_library(zel_header_hosts OBJECT tests/c_header.c tests/windows/cxx_header.cpp)
  target_include_directories(zel_header_hosts PRIVATE include)
  set_target_properties(zel_header_hosts PROPERTIES C_STANDARD 99)

  # A host in C that loads zel.dll by name, as a Windows application does.
  add_executable(zel_smoke_host tests/windows/smoke_host.c)
  target_include_directories(zel_smoke_host PRIVATE include)
  target_link_options(zel_smoke_host PRIVATE -static-libgcc)
  add_dependencies(zel_smoke_host zel)

  # A host in C that drives a whole session of zel.dll on Wine's DirectDraw,
  # the escape responder answering the display driver's escapes, and checks
  # the responder.
  add_executable(zel_session_host tests/windows/session_host.c)
  target_include_directories(zel_session_host PRIVATE include tests)
  # ddraw: the host takes over the methods of Wine's surfaces for a session.
  target_link_libraries(zel_session_host PRIVATE zelresponder ddraw)
  target_link_options(zel_session_host PRIVATE -static-libgcc)
  add_dependencies(zel_session_host zel)

  # The CPU module as Windows answers it: its processor-feature query.
  add_executable(zel_cpu_host tests/windows/cpu_host.cpp)
  target_link_libraries(zel_cpu_host PRIVATE zel_cpu)
  target_link_options(zel_cpu_host PRIVATE -static-libgcc -static-libstdc++)
  add_test(NAME zel_cpu_asks_windows_under_wine
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/wine-run" $<TARGET_FILE:zel_cpu_host>)

  # zel.dll loaded, opened, played, closed and unloaded again and again: the
  # process's heap, GDI objects and handles as they were.
  add_executable(zel_resources_host tests/windows/resources_host.c)
  target_include_directories(zel_resources_host PRIVATE include tests)
  target_link_libraries(zel_resources_host PRIVATE zelresponder)
  target_link_options(zel_resources_host PRIVATE -static-libgcc)
  add_dependencies(zel_resources_host zel)
  add_test(NAME zel_dll_cycles_leave_nothing_under_wine
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/wine-run" --screen 16 $<TARGET_FILE:zel_resources_host>
      $<TARGET_FILE_NAME:zel>
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
  set_tests_properties(zel_dll_cycles_leave_nothing_under_wine PROPERTIES TIMEOUT 300)

  find_program(ZEL_OBJDUMP NAMES ${ZEL_MINGW_TRIPLE}-objdump objdump REQUIRED)
  find_program(ZEL_NM NAMES ${ZEL_MINGW_TRIPLE}-nm nm REQUIRED)
  add_test(NAME zel_dll_exports_only_zelDriverProc_and_is_lean
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${ZEL_OBJDUMP} -DNM=${ZEL_NM} -DLIBRARY=$<TARGET_FILE:zel>
      -DSYMBOLS=$<TARGET_FILE:zel>.debug -DCONFIG=$<CONFIG> -P "${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/check_dll.cmake")
  add_test(NAME zel_dll_has_no_instruction_past_the_pentium
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${ZEL_OBJDUMP} -DNM=${ZEL_NM} -DLIBRARY=$<TARGET_FILE:zel>
      -DSYMBOLS=$<TARGET_FILE:zel>.debug -P "${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/check_instructions.cmake")
  # What zel.dll and the escape responder import, each function in NT 4.0's.
  add_library(zel_responder_imports SHARED tests/windows/responder_imports.c)
  target_link_libraries(zel_responder_imports PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,zelresponder>")
  target_link_options(zel_responder_imports PRIVATE -static-libgcc -nostartfiles -Wl,--entry=_DllMain@12)
  add_test(NAME zel_dll_and_responder_import_only_what_nt4_has
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${ZEL_OBJDUMP}
      "-DIMAGES=$<TARGET_FILE:zel>;$<TARGET_FILE:zel_responder_imports>"
      -P "${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/check_imports.cmake")
  add_test(NAME zel_smoke_host_under_wine
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/wine-run" $<TARGET_FILE:zel_smoke_host>
      $<TARGET_FILE_NAME:zel>
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
  # The responder's overlay engine on the screen: what it paints, and its stop.
  add_executable(zel_engine_host tests/windows/engine_host.c)
  target_include_directories(zel_engine_host PRIVATE include tests)
  target_link_libraries(zel_engine_host PRIVATE zelresponder)
  target_link_options(zel_engine_host PRIVATE -static-libgcc)
  add_dependencies(zel_engine_host zel)
  foreach(depth IN LISTS ZEL_WINE_DEPTHS)
    add_test(NAME zel_responder_engine_paints_the_overlay_under_wine_${depth}bit
      COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/wine-run" --screen ${depth}
        $<TARGET_FILE:zel_engine_host> $<TARGET_FILE_NAME:zel>
      WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
    set_tests_properties(zel_responder_engine_paints_the_overlay_under_wine_${depth}bit PROPERTIES TIMEOUT 120)
  endforeach()
  # What a frame costs on this path under Wine (docs/performance.md), run
  # by hand: a benchmark, not a test.
  add_executable(zel_wine_frame_cost bench/wine_frame_cost.c)
  target_include_directories(zel_wine_frame_cost PRIVATE include tests)
  target_link_libraries(zel_wine_frame_cost PRIVATE zelresponder)
  target_link_options(zel_wine_frame_cost PRIVATE -static-libgcc)
  add_dependencies(zel_wine_frame_cost zel)

  # zel-play.exe seen on the X screen from outside Wine: the suite's X client
  # (tests/x11/), built for this system, reads the screen, and a Windows
  # helper moves the player's window as its viewer would.
  if(TARGET zel-play)
    find_program(ZEL_HOST_CC NAMES cc gcc REQUIRED)
    add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/x_window"
      COMMAND "${ZEL_HOST_CC}" -m32 -O2 -o "${CMAKE_BINARY_DIR}/x_window"
        "${CMAKE_CURRENT_SOURCE_DIR}/tests/x11/x_window.c" -lX11
      DEPENDS tests/x11/x_window.c VERBATIM)
    add_custom_target(zel_x_window ALL DEPENDS "${CMAKE_BINARY_DIR}/x_window")
    add_executable(move_window tests/windows/move_window.c)
    target_link_options(move_window PRIVATE -static-libgcc)
    add_dependencies(zel-play zel_x_window move_window)
    foreach(depth IN LISTS ZEL_WINE_DEPTHS)
      add_test(NAME zel_play_exe_shows_its_pictures_under_wine_${depth}bit
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/wine-run" --screen ${depth} --unix
          "${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/play_screen_test.sh" "${CMAKE_BINARY_DIR}/bin"
          "${CMAKE_BINARY_DIR}/x_window")
      set_tests_properties(zel_play_exe_shows_its_pictures_under_wine_${depth}bit PROPERTIES TIMEOUT 180)
    endforeach()
  endif()
  foreach(depth IN LISTS ZEL_WINE_DEPTHS)
    add_test(NAME zel_session_host_under_wine_${depth}bit
      COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/wine-run" --screen ${depth}
        $<TARGET_FILE:zel_session_host> $<TARGET_FILE_NAME:zel>
      WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
    set_tests_properties(zel_session_host_under_wine_${depth}bit PROPERTIES TIMEOUT 180)
  endforeach()
endif()

# The C example, linked with zel.dll's import library as a host is, with the
# responder installed: a whole run on Wine's DirectDraw.
if(ZEL_BUILD_EXAMPLES)
  add_executable(zel_example examples/host.c)
  target_link_libraries(zel_example PRIVATE zel zelresponder)
  target_compile_definitions(zel_example PRIVATE ZEL_EXAMPLE_ESCAPE_RESPONDER)
  set_target_properties(zel_example PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON)
  target_link_options(zel_example PRIVATE -static-libgcc)
  foreach(depth IN LISTS ZEL_WINE_DEPTHS)
    add_test(NAME zel_example_host_under_wine_${depth}bit
      COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/wine-run" --screen ${depth} $<TARGET_FILE:zel_example>
      WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
    set_tests_properties(zel_example_host_under_wine_${depth}bit PROPERTIES TIMEOUT 180)
  endforeach()
endif()

if(ZEL_TEST_INSTALL)
  add_test(NAME zel_install_builds_hosts
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/check_install.sh" "${CMAKE_BINARY_DIR}"
      "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_GENERATOR}")
endif()
