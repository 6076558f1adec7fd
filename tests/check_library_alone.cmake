# A build of the library alone needs nothing but the compiler: with
# ZEL_LIBRARY_ONLY and every optional package hidden from find_package, the
# tree configures without looking for one and builds libzel.so and
# libzelvd.so; a C host built against them by hand runs a whole session, and
# its PNG file is refused with a message that says why.
#   cmake -DSOURCE=<tree> -DWORK=<scratch> -DGENERATOR=<generator> -DCC=<c> -DCXX=<c++> -P check_library_alone.cmake
set(build "${WORK}/library-alone")
file(REMOVE_RECURSE "${build}")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
endfunction()

set(hidden GTest PNG benchmark SDL2 X11 PkgConfig)
set(options "")
foreach(package IN LISTS hidden)
  list(APPEND options "-DCMAKE_DISABLE_FIND_PACKAGE_${package}=ON")
endforeach()
run("the configure" "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${build}" -G "${GENERATOR}" "-DCMAKE_C_COMPILER=${CC}"
  "-DCMAKE_CXX_COMPILER=${CXX}" -DZEL_LIBRARY_ONLY=ON ${options})

# Nothing else was looked for either: pixman, say, is found by find_library,
# which the packages hidden above do not cover.
file(STRINGS "${build}/CMakeCache.txt" cache REGEX "^[A-Za-z0-9_]+:")
foreach(entry IN LISTS cache)
  if(entry MATCHES "^(CMAKE_DISABLE_FIND_PACKAGE_|ZEL_)")
    continue()
  endif()
  if(entry MATCHES "(GTEST|GTest|PNG|benchmark|SDL2|X11|PIXMAN|pixman)")
    message(FATAL_ERROR "the library alone looked for a package it does not need: ${entry}")
  endif()
endforeach()

run("the build" "${CMAKE_COMMAND}" --build "${build}" --parallel 4)

run("the host's build" "${CC}" -m32 -std=c99 -Wall -Wextra -Werror -DZEL_EXAMPLE_VIRTUAL_DISPLAY
  "${SOURCE}/examples/host.c" "-I${SOURCE}/include" "-I${build}/include" "-L${build}/lib" -lzel -lzelvd
  "-Wl,-rpath,${build}/lib" -o "${build}/host")
execute_process(COMMAND "${build}/host" "${build}/screen.png" WORKING_DIRECTORY "${build}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT out MATCHES "frame +2: [0-9]+x[0-9]+ pixels" OR NOT err MATCHES "built without libpng")
  message(FATAL_ERROR "the host's session (${rc}) should end at its PNG file, refused:\n${out}\n${err}")
endif()
