cmake_minimum_required(VERSION 3.20)
# Lists every function each image imports and fails on one that Windows NT
# 4.0, the oldest system zel.dll supports, does not have: every import must
# stand in the table below, with where its presence in NT 4.0 is documented.
# A function of a later system is looked up at run time instead, where the
# system may lack it (IsProcessorFeaturePresent, by the CPU module).
#   cmake -DOBJDUMP=<objdump> -DIMAGES="zel.dll;responder.dll" -P check_imports.cmake

# DLL, function, where its presence in NT 4.0 is documented. "Win32 3.1":
# in the Win32 API since Windows NT 3.1 (the Win32 SDK's reference: "Windows
# NT 3.1 and later").
set(NT4
  "kernel32.dll|CloseHandle|Win32 3.1"
  "kernel32.dll|CreateEventA|Win32 3.1"
  "kernel32.dll|CreateThread|Win32 3.1"
  "kernel32.dll|QueryPerformanceCounter|Win32 3.1"
  "kernel32.dll|QueryPerformanceFrequency|Win32 3.1"
  "kernel32.dll|SetEvent|Win32 3.1"
  "kernel32.dll|WaitForSingleObject|Win32 3.1"
  "kernel32.dll|DeleteCriticalSection|Win32 3.1"
  "kernel32.dll|EnterCriticalSection|Win32 3.1"
  "kernel32.dll|GetModuleHandleA|Win32 3.1"
  "kernel32.dll|GetProcAddress|Win32 3.1"
  "kernel32.dll|GlobalAlloc|Win32 3.1"
  "kernel32.dll|GlobalFree|Win32 3.1"
  "kernel32.dll|GlobalLock|Win32 3.1"
  "kernel32.dll|GlobalUnlock|Win32 3.1"
  "kernel32.dll|InitializeCriticalSection|Win32 3.1"
  "kernel32.dll|LeaveCriticalSection|Win32 3.1"
  "kernel32.dll|Sleep|Win32 3.1"
  "kernel32.dll|SwitchToThread|NT 4.0: its reference page asks for _WIN32_WINNT 0x0400 (NT 4.0) or later"
  "kernel32.dll|VirtualProtect|Win32 3.1"
  "kernel32.dll|VirtualQuery|Win32 3.1"
  "kernel32.dll|lstrcmpiA|Win32 3.1"
  "gdi32.dll|BitBlt|Win32 3.1"
  "gdi32.dll|CreateCompatibleDC|Win32 3.1"
  "gdi32.dll|CreateDCA|Win32 3.1"
  "gdi32.dll|CreateDIBSection|NT 3.5: its reference page gives Windows NT 3.5 and later"
  "gdi32.dll|DeleteObject|Win32 3.1"
  "gdi32.dll|GdiFlush|Win32 3.1"
  "gdi32.dll|SelectObject|Win32 3.1"
  "gdi32.dll|DeleteDC|Win32 3.1"
  "gdi32.dll|ExtEscape|Win32 3.1"
  "gdi32.dll|GetDeviceCaps|Win32 3.1"
  "user32.dll|GetDC|Win32 3.1"
  "user32.dll|GetSystemMetrics|Win32 3.1"
  "user32.dll|ReleaseDC|Win32 3.1"
  "winmm.dll|timeBeginPeriod|Win32 3.1 (the multimedia timer)"
  "winmm.dll|timeEndPeriod|Win32 3.1 (the multimedia timer)"
  "winmm.dll|timeGetTime|Win32 3.1 (the multimedia timer)"
  "ddraw.dll|DirectDrawCreate|NT 4.0: the NT 4.0 Workstation Resource Kit, \"Windows NT 4.0 now includes ... DirectDraw\""
  "msvcrt.dll|free|ANSI C in msvcrt.dll, which NT 4.0 ships"
  "msvcrt.dll|memcmp|ANSI C in msvcrt.dll, which NT 4.0 ships"
  "msvcrt.dll|memcpy|ANSI C in msvcrt.dll, which NT 4.0 ships"
  "msvcrt.dll|memmove|ANSI C in msvcrt.dll, which NT 4.0 ships"
  "msvcrt.dll|memset|ANSI C in msvcrt.dll, which NT 4.0 ships"
  "msvcrt.dll|realloc|ANSI C in msvcrt.dll, which NT 4.0 ships"
  "msvcrt.dll|strcmp|ANSI C in msvcrt.dll, which NT 4.0 ships")

set(faults "")
foreach(image IN LISTS IMAGES)
  execute_process(COMMAND "${OBJDUMP}" -p "${image}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p failed on ${image}")
  endif()
  # The import tables, up to the next part of the dump: a "DLL Name: X"
  # line, then a "vma  hint  name" line for each function imported.
  string(REGEX MATCH "The Import Tables[^\n]*\n(.*)" tables "${dump}")
  string(REGEX REPLACE "\nThe [A-Z][^\n]*\n.*$" "" tables "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "[^\n]+" lines "${tables}")
  set(dll "")
  set(listed "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^\tDLL Name: (.+)$")
      string(TOLOWER "${CMAKE_MATCH_1}" dll)
      continue()
    endif()
    if(NOT line MATCHES "^\t[0-9a-f]+\t +[0-9]+ +(.*)$")
      continue()
    endif()
    string(STRIP "${CMAKE_MATCH_1}" function)
    if(NOT function MATCHES "^[A-Za-z_][A-Za-z0-9_@]*$")
      list(APPEND faults "${image} imports from ${dll} by ordinal or by an odd name (${line})")
      continue()
    endif()
    set(known FALSE)
    foreach(entry IN LISTS NT4)
      if(entry MATCHES "^${dll}\\|${function}\\|(.*)$")
        set(known "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    if(known)
      list(APPEND listed "  ${dll} ${function}: ${known}")
    else()
      list(APPEND faults "${image} imports ${dll} ${function}, which the table of NT 4.0's functions lacks")
    endif()
  endforeach()
  if(NOT listed)
    message(FATAL_ERROR "${OBJDUMP} found no import of ${image}")
  endif()
  list(JOIN listed "\n" text)
  message(STATUS "${image} imports:\n${text}")
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "imports NT 4.0 may lack:\n  ${text}")
endif()
