cmake_minimum_required(VERSION 3.20)
# Fails unless the DLL's export table names zelDriverProc and nothing else
# (check_imports.cmake holds its imports), and it ships lean: stripped (no
# debug section), its debug information named by .gnu_debuglink, nothing of
# the C++ runtime in it (the exception machinery, the demangler, printf),
# and, but in a Debug build, at most MAX_BYTES.
#   cmake -DOBJDUMP=<objdump> -DNM=<nm> -DLIBRARY=zel.dll -DSYMBOLS=zel.dll.debug -DCONFIG=<config> -P check_dll.cmake
set(MAX_BYTES 65536)

execute_process(COMMAND "${OBJDUMP}" -p -h "${LIBRARY}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${LIBRARY}")
endif()

# The name pointer table: "[Ordinal/Name Pointer] Table" then one
# "[   n] name" line per exported name.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]*\\[[ 0-9]+\\][^\n]*\n)*)" table "${dump}")
# Brackets would upset CMake's lists, so each line keeps only its name.
string(REGEX REPLACE "[ \t]*\\[[ 0-9]+\\][ \t]+" "" table "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "[^\n]+" names "${table}")
if(NOT names STREQUAL "zelDriverProc")
  message(FATAL_ERROR "${LIBRARY} exports: '${names}'")
endif()

# The section table: " n .name size ...".
string(REGEX MATCHALL "\n +[0-9]+ [.][^ ]+" sections "${dump}")
string(REGEX REPLACE "\n +[0-9]+ " "" sections "${sections}")
foreach(section IN LISTS sections)
  if(section MATCHES "^[.](debug|zdebug|stab)")
    message(FATAL_ERROR "${LIBRARY} is not stripped: it has ${section}")
  endif()
endforeach()
get_filename_component(debugName "${SYMBOLS}" NAME)
file(READ "${LIBRARY}" bytes HEX)
string(HEX "${debugName}" debugHex)
if(NOT ".gnu_debuglink" IN_LIST sections OR NOT bytes MATCHES "${debugHex}00")
  message(FATAL_ERROR "${LIBRARY} does not name its debug information, ${debugName}")
endif()

execute_process(COMMAND "${NM}" -C "${SYMBOLS}" OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${SYMBOLS}")
endif()
set(RUNTIME "__gxx_personality|__cxa_|__cxxabiv1|_Unwind_|std::__throw|std::terminate|__gnu_cxx"
  "operator new|operator delete|d_demangle|printf|pformat")
list(JOIN RUNTIME "|" runtimeNames)
string(REGEX MATCHALL "[^\n]*(${runtimeNames})[^\n]*" runtime "${symbols}")
if(runtime)
  list(JOIN runtime "\n  " text)
  message(FATAL_ERROR "${LIBRARY} carries the C++ runtime:\n  ${text}")
endif()

file(SIZE "${LIBRARY}" size)
if(NOT CONFIG STREQUAL "Debug" AND size GREATER MAX_BYTES)
  message(FATAL_ERROR "${LIBRARY} is ${size} bytes, more than ${MAX_BYTES}")
endif()
message(STATUS "${LIBRARY} exports: ${names}; ${size} bytes")
