# A host the public header cannot serve stops at once with the one #error
# that says why, and with no other error from the header: C89, which the
# header does not speak, and 64-bit code in C99, C11 and C++, whose pointers
# are not the records' 32-bit words.
set(source "${WORK}/header_host.c")
file(WRITE "${source}" "#include \"driver_api.h\"\n")
foreach(case "c;-m32;-std=c89;driver_api.h needs C99 or later" "c;-m64;-std=c99;build with -m32"
    "c;-m64;-std=c11;build with -m32" "c++;-m64;-std=c++17;build with -m32")
  list(GET case 0 language)
  list(GET case 1 bits)
  list(GET case 2 standard)
  list(GET case 3 said)
  execute_process(COMMAND "${CC}" -x ${language} ${bits} ${standard} -fsyntax-only "-I${INCLUDE}" "-I${GENERATED}"
      "${source}"
    RESULT_VARIABLE rc ERROR_VARIABLE errors OUTPUT_QUIET)
  if(rc EQUAL 0)
    message(FATAL_ERROR "the header compiled as ${language} ${bits} ${standard}")
  endif()
  string(REGEX MATCHALL "error:" found "${errors}")
  list(LENGTH found count)
  if(NOT errors MATCHES "${said}" OR NOT count EQUAL 1)
    message(FATAL_ERROR "${language} ${bits} ${standard} gives ${count} errors, not the one that says "
      "\"${said}\":\n${errors}")
  endif()
endforeach()
