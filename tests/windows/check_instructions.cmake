cmake_minimum_required(VERSION 3.20)
# Fails on an instruction of a later processor than the DLL's floor, the
# Pentium, outside the functions chosen at run time, and on a static
# constructor (the DLL's entry is DllMain itself: nothing would run one).
# The code is disassembled from the DLL as it ships; the functions are
# found by the symbols of SYMBOLS (the DLL's separate debug file, or the DLL
# where it keeps them).
#   cmake -DOBJDUMP=<objdump> -DNM=<nm> -DLIBRARY=zel.dll -DSYMBOLS=zel.dll.debug -P check_instructions.cmake

# The functions that may use what their processor has, each with what
# chooses it at run time (regular expressions on the demangled names).
set(CHOSEN
  # the frame copy's vector movers, called only on the path the CPU
  # module's word chooses (SSE2 or AVX saved by the system)
  "^zel::\\(anonymous namespace\\)::(Move|Stream)(Short|Long)Rows(Sse2|Avx)\\("
  # XGETBV, read only where CPUID says the system set OSXSAVE
  "^cpu::\\(anonymous namespace\\)::ReadXcr0\\(")

# Instructions the Pentium lacks, by mnemonic (CMOV, FCMOV and FCOMI came
# with the Pentium Pro; MMX, SSE and later sets, the fences, prefetches and
# non-temporal moves, and the later general instructions) or by an operand
# in a vector register.
set(BEYOND_MNEMONICS
  "cmov[a-z]*" "fcmov[a-z]*" "f(u)?comip?"
  "prefetch[a-z0-9]*" "[slm]fence" "clflush[a-z]*" "movnt[a-z]*" "maskmov[a-z]*"
  "xgetbv" "xsetbv" "xsave[a-z]*" "xrstor[a-z]*" "rdtscp" "sysenter" "sysexit" "syscall" "sysret"
  "popcnt" "lzcnt" "tzcnt" "andn" "bextr" "blsi" "blsmsk" "blsr" "bzhi" "pdep" "pext" "rorx" "sarx" "shlx" "shrx"
  "movbe" "crc32[a-z]*" "adcx" "adox" "fisttp[a-z]*" "emms" "k[a-z]+[bwdq]")
list(JOIN BEYOND_MNEMONICS "|" mnemonics)
set(BEYOND_REGISTERS "%(x|y|z)?mm[0-9]+")

execute_process(COMMAND "${NM}" -C --defined-only "${SYMBOLS}" OUTPUT_VARIABLE symbolText RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${SYMBOLS}")
endif()
execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${LIBRARY}" OUTPUT_VARIABLE code RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -d failed on ${LIBRARY}")
endif()

# The code's functions, by address: "ADDRESS T name" lines, kept as
# "ADDRESS|name" sorted by address (all addresses have the same width).
# Brackets would upset CMake's lists ([abi:cxx11], operator[]).
string(REPLACE "[" "<" symbolText "${symbolText}")
string(REPLACE "]" ">" symbolText "${symbolText}")
string(REGEX MATCHALL "[0-9a-f]+ [Tt] [^\n]+" functions "${symbolText}")
set(starts "")
foreach(line IN LISTS functions)
  # A section symbol (.text and the like) starts code that names no
  # function, an object's without symbols; a function at the same address
  # sorts after it and is found.
  string(REGEX REPLACE "^([0-9a-f]+) [Tt] (.*)$" "\\1|\\2" entry "${line}")
  string(REGEX REPLACE "\\|(\\..*)$" "|code of no name (section \\1)" entry "${entry}")
  list(APPEND starts "${entry}")
endforeach()
list(SORT starts)
if(NOT starts)
  message(FATAL_ERROR "${SYMBOLS} names no function")
endif()

string(REGEX MATCHALL "_GLOBAL__sub_I_[^\n]*" constructors "${symbolText}")
if(constructors)
  message(FATAL_ERROR "${LIBRARY} has static constructors, which nothing runs: ${constructors}")
endif()

# The function an address lies in: the last that starts at or before it.
function(function_at address out)
  set(found "")
  foreach(entry IN LISTS starts)
    string(REGEX REPLACE "\\|.*" "" start "${entry}")
    string(COMPARE GREATER "${start}" "${address}" after)
    if(after)
      break()
    endif()
    set(found "${entry}")
  endforeach()
  string(REGEX REPLACE "^[^|]*\\|" "" found "${found}")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

string(REGEX MATCHALL "\n *[0-9a-f]+:\t[^\n]+" instructions "${code}")
set(faults "")
set(count 0)
foreach(line IN LISTS instructions)
  string(REGEX REPLACE "^\n *([0-9a-f]+):\t(.*)$" "\\1" address "${line}")
  string(REGEX REPLACE "^\n *([0-9a-f]+):\t(.*)$" "\\2" text "${line}")
  math(EXPR count "${count} + 1")
  if(NOT text MATCHES "^(${mnemonics})( |$)" AND NOT text MATCHES "${BEYOND_REGISTERS}")
    continue()
  endif()
  # Addresses in objdump's width, for comparing with nm's as strings.
  string(LENGTH "${address}" width)
  while(width LESS 8)
    set(address "0${address}")
    math(EXPR width "${width} + 1")
  endwhile()
  function_at("${address}" function)
  set(chosen FALSE)
  foreach(pattern IN LISTS CHOSEN)
    if(function MATCHES "${pattern}")
      set(chosen TRUE)
    endif()
  endforeach()
  if(NOT chosen)
    list(APPEND faults "${address} in ${function}: ${text}")
  endif()
endforeach()
if(count LESS 100)
  message(FATAL_ERROR "${OBJDUMP} gave ${count} instructions of ${LIBRARY}: not its code")
endif()
if(faults)
  list(LENGTH faults n)
  list(SUBLIST faults 0 20 shown)
  list(JOIN shown "\n  " text)
  message(FATAL_ERROR "${n} instructions past the Pentium outside the functions chosen at run time:\n  ${text}")
endif()
message(STATUS "${LIBRARY}: ${count} instructions, none past the Pentium outside the functions chosen at run time")
