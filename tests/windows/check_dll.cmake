cmake_minimum_required(VERSION 3.20)
# Fails unless the DLL's export table names zelDriverProc and nothing else,
# and the DLL imports only system libraries (the C++ runtime is linked in).
execute_process(COMMAND "${OBJDUMP}" -p "${LIBRARY}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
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

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
set(allowed ddraw.dll gdi32.dll winmm.dll kernel32.dll msvcrt.dll)
foreach(import IN LISTS imports)
  string(REGEX REPLACE "^DLL Name: " "" dll "${import}")
  string(TOLOWER "${dll}" dll)
  if(NOT dll IN_LIST allowed)
    message(FATAL_ERROR "${LIBRARY} imports ${dll}, which a Windows host does not have")
  endif()
endforeach()
message(STATUS "${LIBRARY} exports: ${names}")
