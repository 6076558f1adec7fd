# No function of a product folder is longer than 80 lines: clang-tidy's
# readability-function-size (LineThreshold 80, the lines of a body from its
# opening brace to its closing one) over the folder's translation units as
# the build compiles them, and over its headers through the product's
# units that include them. A function defined in a header counts for the
# folder of the header.
#   cmake -DCLANG_TIDY=<clang-tidy> -DBUILD=<build tree> -DROOT=<source tree>
#         -DFOLDER=<folder, from the source tree> -P check_function_size.cmake
cmake_policy(VERSION 3.20)

set(LINE_LIMIT 80)
# The product's folders, whose units may include a header of FOLDER.
set(PRODUCT_FOLDERS src zel-play zel-demo tools host-shared)
# At once, to keep the check short on a machine of several cores.
set(PARALLEL 4)

if(NOT CLANG_TIDY OR NOT EXISTS "${CLANG_TIDY}")
  message(FATAL_ERROR "clang-tidy is not found (scripts/setup.sh installs it); no function length is checked")
endif()
set(database "${BUILD}/compile_commands.json")
if(NOT EXISTS "${database}")
  message(FATAL_ERROR "${database} is missing: the build exports its compile commands (CMAKE_EXPORT_COMPILE_COMMANDS)")
endif()

# The product's units in the build, and of them those FOLDER's functions
# lie in: its own, and those that include one of its headers.
file(READ "${database}" json)
string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")
set(units "")
foreach(i RANGE ${last})
  string(JSON unit GET "${json}" ${i} file)
  file(RELATIVE_PATH relative "${ROOT}" "${unit}")
  set(product OFF)
  foreach(folder IN LISTS PRODUCT_FOLDERS)
    if(relative MATCHES "^${folder}/")
      set(product ON)
    endif()
  endforeach()
  if(NOT product)
    continue()
  endif()
  set(wanted OFF)
  if(relative MATCHES "^${FOLDER}/")
    set(wanted ON)
  else()
    file(STRINGS "${unit}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"${FOLDER}/")
    if(includes)
      set(wanted ON)
    endif()
  endif()
  if(wanted)
    list(APPEND units "${unit}")
  endif()
endforeach()
list(REMOVE_DUPLICATES units)
if(NOT units)
  message(FATAL_ERROR "no unit of the build compiles ${FOLDER}/ or includes a header of it")
endif()

# clang-tidy on the units, PARALLEL at a time, each writing its own file.
# The build's warnings stay warnings here: clang warns of what gcc takes
# (FFmpeg's compound literals), and only an error means the code was not read.
string(REGEX REPLACE "[^A-Za-z0-9]" "_" name "${FOLDER}")
set(work "${BUILD}/function_size/${name}")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
set(config "{CheckOptions: [{key: readability-function-size.LineThreshold, value: ${LINE_LIMIT}}]}")
string(REPLACE "/" "\\/" filter "${ROOT}/${FOLDER}/")
set(commands "")
set(outputs "")
set(n 0)
foreach(unit IN LISTS units)
  set(output "${work}/${n}.txt")
  list(APPEND outputs "${output}")
  list(APPEND commands COMMAND sh -c
    "\"$0\" -p \"$1\" --quiet --extra-arg=-Wno-error --checks=-*,readability-function-size --config=\"$2\" --header-filter=\"$3\" \"$4\" > \"$5\" 2>&1"
    "${CLANG_TIDY}" "${BUILD}" "${config}" "${filter}.*" "${unit}" "${output}")
  math(EXPR n "${n} + 1")
  math(EXPR batch "${n} % ${PARALLEL}")
  if(batch EQUAL 0)
    execute_process(${commands})
    set(commands "")
  endif()
endforeach()
if(commands)
  execute_process(${commands})
endif()

# The functions over the limit in FOLDER, once each; any error of the
# compiler's fails the check too, which would otherwise have read nothing.
set(faults "")
set(errors "")
foreach(output IN LISTS outputs)
  file(STRINGS "${output}" lines)
  set(function "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^(${ROOT}/${FOLDER}/[^:]+):([0-9]+):[0-9]+: warning: function '([^']+)' exceeds")
      set(function "${CMAKE_MATCH_1}:${CMAKE_MATCH_2}: ${CMAKE_MATCH_3}")
    elseif(function AND line MATCHES "note: ([0-9]+) lines including whitespace and comments")
      string(REPLACE "${ROOT}/" "" where "${function}")
      list(APPEND faults "${where}: ${CMAKE_MATCH_1} lines, ${LINE_LIMIT} at most")
      set(function "")
    elseif(line MATCHES ": error: ")
      list(APPEND errors "${line}")
    endif()
  endforeach()
endforeach()
if(errors)
  list(REMOVE_DUPLICATES errors)
  list(JOIN errors "\n  " text)
  message(FATAL_ERROR "clang-tidy could not read the code:\n  ${text}")
endif()
if(faults)
  list(REMOVE_DUPLICATES faults)
  list(SORT faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "functions of ${FOLDER}/ over ${LINE_LIMIT} lines (split them into named steps):\n  ${text}")
endif()
