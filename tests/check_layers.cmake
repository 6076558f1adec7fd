# Keeps the library's folders layered: every file of a folder includes only
# headers of its own folder and of the folders below it, so that no chain of
# includes leads back up. The public headers of include/ lie below every
# folder and include only each other. The virtual display, the platform on
# Linux, includes only the public headers and its own, and its own files are
# layered too: a file, named as its header is, includes only headers of its
# layer and of the layers below. The library reaches the virtual display
# through platform/platform.h alone, which includes its platform_api.h.
# Calls keep to the layers as well: a file calls no function that a file of
# a higher layer (of the library's, or of the virtual display's) defines. A
# declaration is no call, so a header below may declare what a layer above
# defines (the platform's calls, which the virtual display's faces define).
# The CPU module (cpu/) and the scan-out kernels (scanout/) lie below them
# all: the virtual display may include them. The escape responder (the
# platform's stand-in on Windows) includes only the public headers, its own
# and those two modules.
#   cmake -DROOT=<source tree> -P check_layers.cmake
# With -DSELF_TEST=ON -DWORK=<scratch folder>, it checks itself instead on a
# small tree with a known set of faults.

cmake_policy(VERSION 3.20)

# The library's folders, lowest first.
set(LAYERS cpu scanout platform state format display transfer stream driver)
list(JOIN LAYERS " " LAYER_NAMES)

# The virtual display's files by their names without the extension, lowest
# layer first; the names of one layer share an entry.
set(VD_LAYERS
  "platform_api"                     # the platform's declarations
  "calls"                            # the calls' identities and names
  "control_types"                    # what the controls and the parts speak of
  "recorder"                         # trace, faults and listeners
  "clock"                            # the clock and the video engine
  "guard"                            # memory guarded for the host checks, and its faults' handler
  "kernel display_driver directdraw synchronisation" # the platform's stand-ins
  "screen png_file no_png"           # scan-out and PNG files
  "window sdl_window no_window"      # the window onto the screen
  "trace_file call_listener"         # the listeners that tell the calls: the trace file, the host's
  "checks"                           # the host checks: the host's duties watched
  "display"                          # the owner: makes the parts, boots and resets them
  "control platform_calls"           # the faces: the controls, the platform's calls
  "explain"                          # why negotiation answers as it does
  "c_control")                       # the C controls
list(JOIN VD_LAYERS ", " VD_LAYER_NAMES)

# The name of a virtual display file (a path) and its layer, -1 for none.
function(vd_rank path nameOut rankOut)
  get_filename_component(name "${path}" NAME)
  string(REGEX REPLACE "\\..*$" "" name "${name}")
  set(${nameOut} "${name}" PARENT_SCOPE)
  set(rank 0)
  foreach(entry IN LISTS VD_LAYERS)
    string(REPLACE " " ";" names "${entry}")
    list(FIND names "${name}" found)
    if(NOT found EQUAL -1)
      set(${rankOut} ${rank} PARENT_SCOPE)
      return()
    endif()
    math(EXPR rank "${rank} + 1")
  endforeach()
  set(${rankOut} -1 PARENT_SCOPE)
endfunction()

function(check_tree root)
  file(GLOB_RECURSE files RELATIVE "${root}" "${root}/include/*" "${root}/src/*")
  set(faults "")
  foreach(file IN LISTS files)
    if(NOT file MATCHES "\\.(h|c|cpp|h\\.in)$")
      continue()
    endif()
    if(file MATCHES "^include/")
      set(own include)
    else()
      string(REGEX REPLACE "^src/([^/]+)/.*" "\\1" own "${file}")
    endif()
    list(FIND LAYERS "${own}" ownRank)
    file(STRINGS "${root}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" target "${line}")
      set(fault "")
      if(NOT target MATCHES "/")
        if(NOT EXISTS "${root}/include/${target}" AND NOT EXISTS "${root}/include/${target}.in")
          set(fault "names no public header")
        endif()
      elseif(own STREQUAL "include")
        set(fault "public headers include only public headers")
      else()
        string(REGEX REPLACE "/.*" "" folder "${target}")
        list(FIND LAYERS "${folder}" targetRank)
        if(own STREQUAL "escape_responder")
          if(NOT folder MATCHES "^(cpu|scanout|escape_responder)$")
            set(fault "the escape responder knows the library only through the public headers")
          endif()
        elseif(own STREQUAL "virtual_display")
          if(folder MATCHES "^(cpu|scanout)$")
            # the modules below everything
          elseif(NOT folder STREQUAL "virtual_display")
            set(fault "the virtual display knows the library only through the public headers")
          else()
            vd_rank("${file}" ownName ownVdRank)
            vd_rank("${target}" targetName targetVdRank)
            if(ownVdRank EQUAL -1 OR targetVdRank EQUAL -1)
              set(fault "a file outside the virtual display's layers (${VD_LAYER_NAMES})")
            elseif(targetVdRank GREATER ownVdRank)
              set(fault "${targetName} lies above ${ownName} (the virtual display's layers, lowest first: ${VD_LAYER_NAMES})")
            endif()
          endif()
        elseif(folder STREQUAL "virtual_display")
          if(NOT (own STREQUAL "platform" AND target STREQUAL "virtual_display/platform_api.h"))
            set(fault "the library reaches the virtual display through platform/platform.h alone")
          endif()
        elseif(ownRank EQUAL -1 OR targetRank EQUAL -1)
          set(fault "a folder outside the layers (${LAYER_NAMES})")
        elseif(targetRank GREATER ownRank)
          set(fault "${folder}/ lies above ${own}/ (the layers, lowest first: ${LAYER_NAMES})")
        endif()
      endif()
      if(fault)
        list(APPEND faults "${file} includes ${target}: ${fault}")
      endif()
    endforeach()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

# ---- Calls ----
# The code is read as text, as clang-format lays it out: a function defined
# at namespace scope starts at the line's first column, an unnamed namespace
# opens with "namespace {" and closes with "} // namespace", and a body is
# indented. A call is a name followed by "(", not reached through an object
# ("x.f(", "p->f(") nor qualified by a class or another namespace than vd's.

# A file's rank and its world (lib: the library's folders, vd: the virtual
# display's files), or -1.
function(call_rank file worldOut rankOut)
  set(${rankOut} -1 PARENT_SCOPE)
  if(file MATCHES "^src/virtual_display/")
    vd_rank("${file}" name rank)
    set(${worldOut} vd PARENT_SCOPE)
    set(${rankOut} ${rank} PARENT_SCOPE)
  elseif(file MATCHES "^src/([^/]+)/")
    list(FIND LAYERS "${CMAKE_MATCH_1}" rank)
    set(${worldOut} lib PARENT_SCOPE)
    set(${rankOut} ${rank} PARENT_SCOPE)
  endif()
endfunction()

# A file's code as a list of lines: comments, strings and characters
# blanked, the characters that would break a list spelled out, and the
# unnamed namespaces marked by lines "<anon>" and "<end-anon>".
function(code_lines path out)
  file(READ "${path}" text)
  string(REPLACE "\\\\" "" text "${text}")
  string(REPLACE "\\\"" "" text "${text}")
  string(REPLACE "\\'" "" text "${text}")
  string(REPLACE "\\" "<bs>" text "${text}")
  string(REGEX REPLACE "\n} // namespace\n" "\n<end-anon>\n" text "${text}")
  string(REGEX REPLACE "\nnamespace {\n" "\n<anon>\n" text "${text}")
  string(REGEX REPLACE "'[^'\n]'" "''" text "${text}")
  string(REGEX REPLACE "\"[^\"\n]*\"" "\"\"" text "${text}")
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
  string(REPLACE ";" "<sc>" text "${text}")
  string(REPLACE "[" "<lb>" text "${text}")
  string(REPLACE "]" "<rb>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# The name a line declares or defines ("" for none): a function or
# variable spelled after a type, "T Name(", as a statement that calls is not.
# A qualified name is spelled Q by then.
function(declared_name line out)
  set(${out} "" PARENT_SCOPE)
  string(REGEX REPLACE "^[ \t]+" "" text "${line}")
  string(REGEX REPLACE "^extern \"\"[ ]*" "" text "${text}")
  string(REGEX REPLACE "^template <[^>]*>+[ ]*" "" text "${text}")
  string(REGEX REPLACE "^<lb><lb>[a-z_]+<rb><rb>[ ]*" "" text "${text}")
  if(text MATCHES "^(return|else|case|throw|delete|new|goto|do|co_return|typedef|using)[^A-Za-z0-9_]")
    return()
  endif()
  if(text MATCHES "^([A-Za-z_][A-Za-z0-9_<>,]*[ *&]+)+([A-Za-z_][A-Za-z0-9_]*)[ ]*\\(")
    set(${out} "${CMAKE_MATCH_2}" PARENT_SCOPE)
  endif()
endfunction()

# What a file defines for others (functions at namespace scope, outside an
# unnamed namespace), its own names (everything it declares or defines, at
# any depth, members too) and the names it calls.
function(scan_calls path defsOut ownOut usesOut)
  code_lines("${path}" lines)
  set(defs "")
  set(own "")
  set(uses "")
  set(anon 0)
  list(LENGTH lines count)
  set(i 0)
  while(i LESS count)
    list(GET lines ${i} line)
    math(EXPR i "${i} + 1")
    if(line STREQUAL "<anon>")
      set(anon 1)
      continue()
    elseif(line STREQUAL "<end-anon>")
      set(anon 0)
      continue()
    elseif(line MATCHES "^[ \t]*#")
      continue()
    endif()
    string(REGEX REPLACE "(\\.|->)[ ]*(template[ ]+)?[A-Za-z_][A-Za-z0-9_]*" ".member" line "${line}")
    string(REGEX REPLACE "(^|[^A-Za-z0-9_:])vd::" "\\1" line "${line}")
    # A member defined out of its class ("T Class::Name(" at the first
    # column) is the file's own.
    if(line MATCHES "^([^ \t(=][^(=]*[ *&])?([A-Za-z_][A-Za-z0-9_]*(<[^<>()]*>)?::)+(~?[A-Za-z_][A-Za-z0-9_]*)[ ]*\\(")
      list(APPEND own "${CMAKE_MATCH_4}")
    endif()
    string(REGEX REPLACE "(::)?([A-Za-z_][A-Za-z0-9_]*(<[^<>()]*>)?::)+~?[A-Za-z_][A-Za-z0-9_]*" "Q" line "${line}")
    declared_name("${line}" declared)
    if(declared AND NOT declared STREQUAL "Q")
      list(APPEND own "${declared}")
      # At the first column, a definition unless the statement ends in ";".
      if(NOT anon AND line MATCHES "^[A-Za-z_]")
        set(statement "${line}")
        set(j ${i})
        while(NOT statement MATCHES "({|}|<sc>)[ ]*$" AND j LESS count)
          list(GET lines ${j} next)
          string(APPEND statement " ${next}")
          math(EXPR j "${j} + 1")
        endwhile()
        if(NOT statement MATCHES "<sc>[ ]*$")
          list(APPEND defs "${declared}")
        endif()
      endif()
    endif()
    string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*[ ]*\\(" called "${line}")
    set(first 1)
    foreach(call IN LISTS called)
      string(REGEX REPLACE "[ ]*\\($" "" call "${call}")
      if(first AND call STREQUAL declared)
        set(first 0)
        continue()
      endif()
      set(first 0)
      list(APPEND uses "${call}")
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES defs)
  list(REMOVE_DUPLICATES own)
  list(REMOVE_DUPLICATES uses)
  set(${defsOut} "${defs}" PARENT_SCOPE)
  set(${ownOut} "${own}" PARENT_SCOPE)
  set(${usesOut} "${uses}" PARENT_SCOPE)
endfunction()

# A file's faults: the calls of functions that only higher layers define.
function(check_calls root)
  file(GLOB_RECURSE files RELATIVE "${root}" "${root}/src/*")
  set(checked "")
  foreach(file IN LISTS files)
    if(NOT file MATCHES "\\.(h|cpp)$")
      continue()
    endif()
    call_rank("${file}" world rank)
    if(rank EQUAL -1)
      continue()
    endif()
    scan_calls("${root}/${file}" defs own uses)
    string(MAKE_C_IDENTIFIER "${file}" key)
    set(own_${key} "${own}")
    set(uses_${key} "${uses}")
    list(APPEND checked "${file}")
    foreach(name IN LISTS defs)
      # The lowest definition of a name is the one a call may mean.
      if(NOT DEFINED def_${world}_${name} OR rank LESS defRank_${world}_${name})
        set(def_${world}_${name} "${file}")
        set(defRank_${world}_${name} ${rank})
      endif()
    endforeach()
  endforeach()
  set(faults "")
  foreach(file IN LISTS checked)
    call_rank("${file}" world rank)
    string(MAKE_C_IDENTIFIER "${file}" key)
    # A file's own names are its header's too.
    string(REGEX REPLACE "\\.cpp$" ".h" header "${file}")
    string(MAKE_C_IDENTIFIER "${header}" headerKey)
    set(own ${own_${key}} ${own_${headerKey}})
    foreach(name IN LISTS uses_${key})
      if(NOT DEFINED def_${world}_${name} OR defRank_${world}_${name} LESS_EQUAL rank)
        continue()
      endif()
      list(FIND own "${name}" mine)
      if(NOT mine EQUAL -1)
        continue()
      endif()
      set(above "${def_${world}_${name}}")
      if(world STREQUAL "vd")
        vd_rank("${above}" aboveName aboveRank)
        vd_rank("${file}" ownName ownRank)
        set(why "${aboveName} lies above ${ownName} (the virtual display's layers, lowest first: ${VD_LAYER_NAMES})")
      else()
        string(REGEX REPLACE "^src/([^/]+)/.*" "\\1" aboveFolder "${above}")
        string(REGEX REPLACE "^src/([^/]+)/.*" "\\1" ownFolder "${file}")
        set(why "${aboveFolder}/ lies above ${ownFolder}/ (the layers, lowest first: ${LAYER_NAMES})")
      endif()
      list(APPEND faults "${file} calls ${name}, defined in ${above}: ${why}")
    endforeach()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

if(NOT SELF_TEST)
  check_tree("${ROOT}")
  set(includeFaults "${faults}")
  check_calls("${ROOT}")
  if(includeFaults OR faults)
    set(text "")
    if(includeFaults)
      list(JOIN includeFaults "\n  " climbing)
      string(APPEND text "includes that climb:\n  ${climbing}\n")
    endif()
    if(faults)
      list(JOIN faults "\n  " climbing)
      string(APPEND text "calls that climb:\n  ${climbing}\n")
    endif()
    message(FATAL_ERROR "${text}")
  endif()
  return()
endif()

# The self-test: a tree with every kind of fault once, beside includes and
# calls that are allowed, must give exactly these faults.
set(tree "${WORK}/layers")
file(REMOVE_RECURSE "${tree}")
# A file of lines, each "|" a semicolon.
function(put file)
  list(JOIN ARGN "\n" text)
  string(REPLACE "|" ";" text "${text}")
  file(WRITE "${tree}/${file}" "${text}\n")
endfunction()
put(include/driver_api.h "#include \"zel_version.h\"")
put(include/zel_version.h.in "")
put(include/bad_public.h "#include \"state/driver_state.h\"")
put(src/platform/platform.h "#include \"driver_api.h\"" "#include \"virtual_display/platform_api.h\"")
put(src/state/driver_state.h "#include <stdint.h>" "#include \"platform/platform.h\"" "#  include \"display/overlay.h\"")
put(src/display/overlay.h "#include \"state/driver_state.h\"" "#include \"display/escape.h\"")
put(src/driver/driver.cpp "#include \"stream/stream.h\"" "#include \"format/format.h\"")
put(src/stream/stream.cpp "#include \"virtual_display/control.h\"" "#include \"missing.h\""
  "int32_t OpenStream(int x) {" "    return Negotiate(x)|" "}")
put(src/format/format.cpp "int32_t Negotiate(int x) {" "    return OpenStream(x) + Unknown(x)|" "}")
put(src/virtual_display/platform_api.h "#include \"driver_api.h\"")
put(src/virtual_display/control_types.h "#include \"virtual_display/platform_api.h\"" "#include \"state/driver_state.h\""
  "#include \"virtual_display/window.h\"" "void Boot()|")
put(src/virtual_display/window.cpp "#include \"virtual_display/window.h\"" "#include \"virtual_display/control_types.h\""
  "#include \"virtual_display/stray.h\"")
# Calls: one that climbs in each world, beside calls that do not (through
# an object, qualified by a class, in a string or a comment, of a function
# an unnamed namespace above keeps to itself, of the file's own member that
# shares a name with a function above) and a declaration below of a
# function defined above.
put(src/virtual_display/recorder.cpp "#include \"virtual_display/recorder.h\""
  "void Recorder::Reset() {"
  "    Boot()|"
  "    call.Climb(), other->Climb(), Q::Climb()|"
  "    Printed(\"Climb()\")| // Climb()"
  "    Hidden()|"
  "    Reset()|"
  "}"
  "std::string Printed(const char *format) {" "    return format|" "}")
put(src/virtual_display/display.cpp "#include \"virtual_display/recorder.h\""
  "namespace {" "void Hidden() {}" "} // namespace"
  "void Boot() { Printed(\"\")| }"
  "void Climb() {}"
  "bool Reset(const Config &config,"
  "           bool again) {" "    return true|" "}")
put(src/virtual_display/kernel.cpp "#include \"virtual_display/directdraw.h\"" "#include \"virtual_display/recorder.h\""
  "#include \"cpu/cpu.h\"" "#include \"scanout/scanout.h\"")
put(src/escape_responder/engine.c "#include \"driver_api.h\"" "#include \"scanout/scanout.h\""
  "#include \"escape_responder/engine.h\"" "#include \"display/overlay.h\"")
put(src/cpu/cpu.cpp "#include \"cpu/cpu.h\"" "#include \"platform/platform.h\"")
put(src/virtual_display/stray.cpp "#include \"virtual_display/control.h\"")
put(src/tools/tool.cpp "#include \"format/format.h\"")
check_tree("${tree}")
set(includeFaults "${faults}")
check_calls("${tree}")
list(APPEND faults ${includeFaults})
set(expected
  "include/bad_public.h includes state/driver_state.h: public headers include only public headers"
  "src/state/driver_state.h includes display/overlay.h: display/ lies above state/ (the layers, lowest first: ${LAYER_NAMES})"
  "src/stream/stream.cpp includes virtual_display/control.h: the library reaches the virtual display through platform/platform.h alone"
  "src/stream/stream.cpp includes missing.h: names no public header"
  "src/cpu/cpu.cpp includes platform/platform.h: platform/ lies above cpu/ (the layers, lowest first: ${LAYER_NAMES})"
  "src/tools/tool.cpp includes format/format.h: a folder outside the layers (${LAYER_NAMES})"
  "src/escape_responder/engine.c includes display/overlay.h: the escape responder knows the library only through the public headers"
  "src/virtual_display/control_types.h includes state/driver_state.h: the virtual display knows the library only through the public headers"
  "src/virtual_display/control_types.h includes virtual_display/window.h: window lies above control_types (the virtual display's layers, lowest first: ${VD_LAYER_NAMES})"
  "src/virtual_display/window.cpp includes virtual_display/stray.h: a file outside the virtual display's layers (${VD_LAYER_NAMES})"
  "src/virtual_display/stray.cpp includes virtual_display/control.h: a file outside the virtual display's layers (${VD_LAYER_NAMES})"
  "src/format/format.cpp calls OpenStream, defined in src/stream/stream.cpp: stream/ lies above format/ (the layers, lowest first: ${LAYER_NAMES})"
  "src/virtual_display/recorder.cpp calls Boot, defined in src/virtual_display/display.cpp: display lies above recorder (the virtual display's layers, lowest first: ${VD_LAYER_NAMES})")
list(SORT faults)
list(SORT expected)
if(NOT faults STREQUAL expected)
  list(JOIN faults "\n  " found)
  list(JOIN expected "\n  " wanted)
  message(FATAL_ERROR "the check found:\n  ${found}\nwhere it should find:\n  ${wanted}")
endif()
