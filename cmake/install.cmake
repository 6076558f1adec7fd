# What `cmake --install` puts under the prefix: the libraries with their
# SONAMEs, the public headers in include/zel, the demo, zel-play and the
# tools (when they are built), a CMake package
# (zel::zel, and zel::virtual_display on Linux, zel::escape_responder on
# Windows) with its version file, a pkg-config file for each library, and
# the C example with the notes and the documents.
# Every installed file is relocatable: the package and pkg-config files
# find the prefix from where they lie, RUNPATHs are relative, and no path of
# the build or the sources is compiled into an installed binary.
include(CMakePackageConfigHelpers)

set(ZEL_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/zel")
set(ZEL_INSTALLED_TARGETS zel)
# escape_protocol.h is for the display driver that answers the library's
# escapes, which the people who use zel write as well.
set(ZEL_INSTALLED_HEADERS include/driver_api.h include/escape_protocol.h "${ZEL_GENERATED_INCLUDE_DIR}/zel_version.h")
# What is compiled into an installed file.
set(ZEL_INSTALLED_UNITS zel zel_objects zel_cpu)
# What answers the escapes for a host under test: the virtual display on
# Linux, the escape responder on Windows.
if(WIN32)
  set(ZEL_DISPLAY_DRIVER_STANDIN zelresponder)
  list(APPEND ZEL_INSTALLED_UNITS zelresponder zel_responder_engine)
  list(APPEND ZEL_INSTALLED_HEADERS include/escape_responder.h)
else()
  set(ZEL_DISPLAY_DRIVER_STANDIN zelvd)
  list(APPEND ZEL_INSTALLED_UNITS zelvd_objects zel_scanout)
  list(APPEND ZEL_INSTALLED_HEADERS include/virtual_display.h)
endif()
list(APPEND ZEL_INSTALLED_TARGETS ${ZEL_DISPLAY_DRIVER_STANDIN})
# The programs: the demo, zel-play and the tools for a host's developer.
# Those that link the libraries find them from the program's own folder.
file(RELATIVE_PATH ZEL_BIN_TO_LIB "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
foreach(program zel-demo zel-play zel-explain zel-walk)
  if(TARGET ${program})
    list(APPEND ZEL_INSTALLED_UNITS ${program})
    install(TARGETS ${program} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/${ZEL_BIN_TO_LIB}")
  endif()
endforeach()
if(TARGET zel-play)
  list(APPEND ZEL_INSTALLED_UNITS zel_play_core zel_play_session)
endif()
# Debug information names the sources relative to the tree.
foreach(target IN LISTS ZEL_INSTALLED_UNITS)
  target_compile_options(${target} PRIVATE "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=." "-ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
endforeach()

install(TARGETS ${ZEL_INSTALLED_TARGETS} EXPORT zelTargets
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES ${ZEL_INSTALLED_HEADERS} DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/zel")

install(EXPORT zelTargets NAMESPACE zel:: DESTINATION "${ZEL_CMAKE_DIR}")
configure_package_config_file(cmake/zelConfig.cmake.in "${CMAKE_BINARY_DIR}/zelConfig.cmake"
  INSTALL_DESTINATION "${ZEL_CMAKE_DIR}")
# The SONAME changes with the major version, and so does compatibility.
write_basic_package_version_file("${CMAKE_BINARY_DIR}/zelConfigVersion.cmake" COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_BINARY_DIR}/zelConfig.cmake" "${CMAKE_BINARY_DIR}/zelConfigVersion.cmake"
  DESTINATION "${ZEL_CMAKE_DIR}")

# pkg-config: the prefix is found from the file's own folder.
file(RELATIVE_PATH ZEL_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" ZEL_PC_TO_PREFIX "${ZEL_PC_TO_PREFIX}")
set(ZEL_PC_FILES zel ${ZEL_DISPLAY_DRIVER_STANDIN})
foreach(pc IN LISTS ZEL_PC_FILES)
  configure_file("cmake/${pc}.pc.in" "${CMAKE_BINARY_DIR}/${pc}.pc" @ONLY)
  install(FILES "${CMAKE_BINARY_DIR}/${pc}.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
endforeach()

install(FILES README.md CHANGELOG.md DESTINATION "${CMAKE_INSTALL_DOCDIR}")
# The documents the README links, the host guide among them, laid out as in
# the tree so that their links hold.
install(DIRECTORY docs/ DESTINATION "${CMAKE_INSTALL_DOCDIR}/docs")
install(FILES examples/CMakeLists.txt examples/host.c DESTINATION "${CMAKE_INSTALL_DOCDIR}/examples")
