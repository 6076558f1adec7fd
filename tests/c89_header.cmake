# A C89 host that includes the public header stops at once with the #error
# that says C99 is needed, and with no other error from the header.
set(source "${WORK}/c89_host.c")
file(WRITE "${source}" "#include \"driver_api.h\"\n")
execute_process(COMMAND "${CC}" -m32 -std=c89 -fsyntax-only "-I${INCLUDE}" "-I${GENERATED}" "${source}"
  RESULT_VARIABLE rc ERROR_VARIABLE errors OUTPUT_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "the header compiled as C89")
endif()
string(REGEX MATCHALL "error:" found "${errors}")
list(LENGTH found count)
if(NOT errors MATCHES "driver_api.h needs C99 or later" OR NOT count EQUAL 1)
  message(FATAL_ERROR "C89 gives ${count} errors, not the one that names C99:\n${errors}")
endif()
