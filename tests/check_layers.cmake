# Keeps the library's folders layered: every file of a folder includes only
# headers of its own folder and of the folders below it, so that no chain of
# includes leads back up. The public headers of include/ lie below every
# folder and include only each other. The virtual display, the platform on
# Linux, includes only the public headers and its own, and its own files are
# layered too: a file, named as its header is, includes only headers of its
# layer and of the layers below. The library reaches the virtual display
# through platform/platform.h alone, which includes its platform_api.h. The
# CPU module (cpu/) lies below them all: the virtual display may include it.
#   cmake -DROOT=<source tree> -P check_layers.cmake
# With -DSELF_TEST=ON -DWORK=<scratch folder>, it checks itself instead on a
# small tree with a known set of faults.

# The library's folders, lowest first.
set(LAYERS cpu platform state format display transfer stream driver)
list(JOIN LAYERS " " LAYER_NAMES)

# The virtual display's files by their names without the extension, lowest
# layer first; the names of one layer share an entry.
set(VD_LAYERS
  "platform_api"                     # the platform's declarations
  "calls"                            # the calls' identities and names
  "control"                          # the control interface
  "recorder"                         # trace, faults and listeners
  "clock"                            # the clock and the video engine
  "scanout scanout_vector scanout_sse41 scanout_avx2 scanout_avx512" # the pixel kernels: scan-out's, the fill
  "kernel display_driver directdraw synchronisation" # the platform's stand-ins
  "screen png_file no_png"           # scan-out and PNG files
  "display"                          # the owner: boot and reset
  "window sdl_window no_window"      # the window onto the screen
  "trace_file"                       # the trace file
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
        if(own STREQUAL "virtual_display")
          if(folder STREQUAL "cpu")
            # the CPU module, below everything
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

if(NOT SELF_TEST)
  check_tree("${ROOT}")
  if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "includes that climb:\n  ${text}")
  endif()
  return()
endif()

# The self-test: a tree with every kind of fault once, beside includes that
# are allowed, must give exactly these faults.
set(tree "${WORK}/layers")
file(REMOVE_RECURSE "${tree}")
function(put file)
  list(JOIN ARGN "\n" text)
  file(WRITE "${tree}/${file}" "${text}\n")
endfunction()
put(include/driver_api.h "#include \"zel_version.h\"")
put(include/zel_version.h.in "")
put(include/bad_public.h "#include \"state/driver_state.h\"")
put(src/platform/platform.h "#include \"driver_api.h\"" "#include \"virtual_display/platform_api.h\"")
put(src/state/driver_state.h "#include <stdint.h>" "#include \"platform/platform.h\"" "#  include \"display/overlay.h\"")
put(src/display/overlay.h "#include \"state/driver_state.h\"" "#include \"display/escape.h\"")
put(src/driver/driver.cpp "#include \"stream/stream.h\"" "#include \"format/format.h\"")
put(src/stream/stream.cpp "#include \"virtual_display/control.h\"" "#include \"missing.h\"")
put(src/virtual_display/platform_api.h "#include \"driver_api.h\"")
put(src/virtual_display/control.h "#include \"virtual_display/platform_api.h\"" "#include \"state/driver_state.h\""
  "#include \"virtual_display/window.h\"")
put(src/virtual_display/window.cpp "#include \"virtual_display/window.h\"" "#include \"virtual_display/control.h\""
  "#include \"virtual_display/stray.h\"")
put(src/virtual_display/kernel.cpp "#include \"virtual_display/directdraw.h\"" "#include \"virtual_display/recorder.h\""
  "#include \"cpu/cpu.h\"")
put(src/cpu/cpu.cpp "#include \"cpu/cpu.h\"" "#include \"platform/platform.h\"")
put(src/virtual_display/stray.cpp "#include \"virtual_display/control.h\"")
put(src/tools/tool.cpp "#include \"format/format.h\"")
check_tree("${tree}")
set(expected
  "include/bad_public.h includes state/driver_state.h: public headers include only public headers"
  "src/state/driver_state.h includes display/overlay.h: display/ lies above state/ (the layers, lowest first: ${LAYER_NAMES})"
  "src/stream/stream.cpp includes virtual_display/control.h: the library reaches the virtual display through platform/platform.h alone"
  "src/stream/stream.cpp includes missing.h: names no public header"
  "src/cpu/cpu.cpp includes platform/platform.h: platform/ lies above cpu/ (the layers, lowest first: ${LAYER_NAMES})"
  "src/tools/tool.cpp includes format/format.h: a folder outside the layers (${LAYER_NAMES})"
  "src/virtual_display/control.h includes state/driver_state.h: the virtual display knows the library only through the public headers"
  "src/virtual_display/control.h includes virtual_display/window.h: window lies above control (the virtual display's layers, lowest first: ${VD_LAYER_NAMES})"
  "src/virtual_display/window.cpp includes virtual_display/stray.h: a file outside the virtual display's layers (${VD_LAYER_NAMES})"
  "src/virtual_display/stray.cpp includes virtual_display/control.h: a file outside the virtual display's layers (${VD_LAYER_NAMES})")
list(SORT faults)
list(SORT expected)
if(NOT faults STREQUAL expected)
  list(JOIN faults "\n  " found)
  list(JOIN expected "\n  " wanted)
  message(FATAL_ERROR "the check found:\n  ${found}\nwhere it should find:\n  ${wanted}")
endif()
