# Fails unless the committed inputs are what the seed tool writes now: every
# file it writes is committed with the same bytes, and nothing else is. The
# replay passes for any bytes, so inputs left behind by a change of the
# input's layout would go on passing without testing what they were for.
# SEEDS: the tool; SOURCE: the fuzz folder; WORK: a scratch folder.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/findings")
execute_process(COMMAND "${SEEDS}" "${WORK}/corpus" "${WORK}/findings" RESULT_VARIABLE rc OUTPUT_QUIET
  ERROR_VARIABLE errors)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${SEEDS} failed (${rc}):\n${errors}")
endif()

set(stale "")
foreach(folder corpus findings)
  file(GLOB committed RELATIVE "${SOURCE}/${folder}" "${SOURCE}/${folder}/*")
  file(GLOB written RELATIVE "${WORK}/${folder}" "${WORK}/${folder}/*")
  foreach(name IN LISTS written)
    if(NOT name IN_LIST committed)
      list(APPEND stale "fuzz/${folder}/${name}: written, not committed")
    else()
      execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/${folder}/${name}"
        "${SOURCE}/${folder}/${name}" RESULT_VARIABLE differs)
      if(NOT differs EQUAL 0)
        list(APPEND stale "fuzz/${folder}/${name}: committed bytes differ from the written ones")
      endif()
    endif()
  endforeach()
  foreach(name IN LISTS committed)
    if(NOT name IN_LIST written)
      list(APPEND stale "fuzz/${folder}/${name}: committed, no longer written")
    endif()
  endforeach()
endforeach()

if(stale)
  list(JOIN stale "\n  " lines)
  message(FATAL_ERROR "the committed fuzz inputs are stale:\n  ${lines}\n"
    "Remove the files no longer written, regenerate the rest and commit both folders:\n"
    "  ${SEEDS} ${SOURCE}/corpus ${SOURCE}/findings")
endif()
