#!/usr/bin/env bash
# The Windows install as a host developer finds it: zel.dll (stripped, its
# debug information installed by a Debug build alone), its import library,
# the escape responder and the headers under a temporary prefix, no build
# or source path in any file; the installed C example built
# against it with find_package(zel) and with pkg-config, linked through the
# import library, and run under Wine: a debug build, which answers the
# display driver's escapes with the responder, plays on an X screen; a
# build without it finds that the display offers no overlay, and one without
# zel.dll beside it exits 53. Then the lines of docs/windows.md that build a
# host of one's own with the installed toolchain file, find_package(zel) and
# zel-wine-run, as they stand.
#   check_install.sh BUILD_DIR SOURCE_DIR GENERATOR
set -euo pipefail
build=$1 source=$2 generator=$3
triple=i686-w64-mingw32

. "$source/tests/install/common.sh"
install_and_move "$build"
expect_installed bin/zel.dll lib/zel.dll.a include/zel/driver_api.h include/zel/escape_protocol.h include/zel/zel_version.h \
  lib/libzelresponder.a include/zel/escape_responder.h lib/pkgconfig/zelresponder.pc \
  lib/cmake/zel/zelConfig.cmake lib/cmake/zel/zelConfigVersion.cmake lib/pkgconfig/zel.pc \
  lib/cmake/zel/mingw-i686.cmake bin/zel-wine-run bin/zel-play.exe \
  share/doc/zel/examples/host.c share/doc/zel/docs/host-guide.md share/doc/zel/docs/windows.md
[[ ! -e "$prefix/include/zel/virtual_display.h" ]] || fail "the virtual display's header is Linux's"
# zel.dll installed stripped; its debug information with a debug build alone.
! "$triple-objdump" -h "$prefix/bin/zel.dll" | grep -q ' \.debug_' || fail "the installed zel.dll is not stripped"
if grep -q '^CMAKE_BUILD_TYPE:STRING=Debug$' "$build/CMakeCache.txt"; then
  expect_installed bin/zel.dll.debug
else
  [[ ! -e "$prefix/bin/zel.dll.debug" ]] || fail "zel.dll.debug is installed by a build that is not Debug"
fi
expect_no_tree_paths "$source" "$build"

examples=$prefix/share/doc/zel/examples
echo "== find_package(zel), a debug build"
cmake -S "$examples" -B "$work/find" -G "$generator" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-i686.cmake" \
  -Dzel_DIR="$prefix/lib/cmake/zel" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS="-Wall -Wextra" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$work/find" >/dev/null

echo "== pkg-config zel, and zel zelresponder"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
mkdir "$work/pkg"
read -r -a compile <<<"$(pkg-config --cflags --libs zel)"
"$triple-gcc-win32" -std=c99 -Wall -Wextra -Werror "$examples/host.c" "${compile[@]}" -o "$work/pkg/zel-example.exe"
read -r -a compile <<<"$(pkg-config --cflags --libs zel zelresponder)"
"$triple-gcc-win32" -std=c99 -Wall -Wextra -Werror -DZEL_EXAMPLE_ESCAPE_RESPONDER "$examples/host.c" "${compile[@]}" \
  -static-libgcc -o "$work/pkg/zel-example-answered.exe"

# Runs a program of folder under Wine (wine-run's options first), zel.dll
# beside it as a Windows host ships it; sets output and status.
run() {
  local folder=$1
  shift
  cp "$prefix/bin/zel.dll" "$folder/"
  set +e
  output=$(cd "$folder" && "$source/tests/windows/wine-run" "$@" 2>&1)
  status=$?
  set -e
  echo "$output"
}
run "$work/pkg" zel-example.exe
[[ $status -eq 1 && "$output" == *"open driver      RC_OVERLAY_FAILED"* ]] ||
  fail "the example did not reach the library through its import library (exit $status)"
run "$work/find" --screen 16 zel-example.exe
[[ $status -eq 0 && "$output" == *"CloseDriver      RC_OK"* && "$output" == *"display driver   3 placements"* ]] ||
  fail "the debug build did not play with the installed escape responder (exit $status)"

# A program without zel.dll beside it does not start: exit 53, as the host
# guide says, with Wine's line that names the DLL.
mkdir "$work/alone"
cp "$work/pkg/zel-example.exe" "$work/alone/"
set +e
output=$(cd "$work/alone" && "$prefix/bin/zel-wine-run" zel-example.exe 2>&1)
status=$?
set -e
[[ $status -eq 53 && "$output" == *"Library zel.dll"*"not found"* ]] ||
  fail "a program without zel.dll exited $status, not 53 with Wine's word: $output"
help=$("$prefix/bin/zel-wine-run" --help)
[[ "$help" == "usage: zel-wine-run [--screen DEPTH] PROGRAM.exe"* ]] || fail "zel-wine-run --help: $help"

echo "== docs/windows.md, cross-building your host, as it stands"
# Its lines, in a home of their own, with build-win the build checked.
lines=$(awk '/^## Cross-building your host$/ { in_section = 1 }
  in_section && /^```sh$/ { in_block = 1; next }
  in_block && /^```$/ { exit }
  in_block { print }' "$prefix/share/doc/zel/docs/windows.md")
[[ "$lines" == *"zel-wine-run"* ]] || fail "docs/windows.md has no cross-building lines to run"
mkdir -p "$work/own/home"
ln -s "$(cd "$build" && pwd)" "$work/own/build-win"
set +e
output=$(cd "$work/own" && HOME="$work/own/home" bash -euo pipefail -c "$lines" 2>&1)
status=$?
set -e
echo "$output" | tail -n 3
[[ $status -eq 0 && "$output" == *"CloseDriver      RC_OK"* && "$output" == *"display driver   3 placements"* ]] ||
  fail "the lines of docs/windows.md did not build and play a host of one's own (exit $status)"
echo "check_install: all checks hold"
