#!/usr/bin/env bash
# Installs the build into a temporary prefix as a user would, moves the
# prefix elsewhere, then checks what a host developer finds there: the
# versioned libraries with relative RUNPATHs and no build or source path in
# any file; the C example, as installed, built with find_package(zel) and
# with pkg-config and run; the escape protocol's header compiled for a
# display driver; the installed demo and zel-play run.
#   check_install.sh BUILD_DIR SOURCE_DIR LIBDIR C_COMPILER "C_FLAGS" GENERATOR
set -euo pipefail
build=$1 source=$2 libdir=$3 cc=$4 cflags=$5 generator=$6
read -r -a flags <<<"$cflags"

. "$source/tests/install/common.sh"
install_and_move "$build"

expect_installed "$libdir/libzel.so" "$libdir/libzelvd.so" include/zel/driver_api.h include/zel/escape_protocol.h include/zel/zel_version.h \
  include/zel/virtual_display.h bin/zel-demo bin/zel-play bin/zel-walk bin/zel-explain \
  "$libdir/cmake/zel/zelConfig.cmake" \
  "$libdir/cmake/zel/zelConfigVersion.cmake" "$libdir/pkgconfig/zel.pc" "$libdir/pkgconfig/zelvd.pc" \
  share/doc/zel/examples/host.c share/doc/zel/examples/CMakeLists.txt share/doc/zel/docs/host-guide.md \
  share/doc/zel/docs/testing-a-host.md share/doc/zel/docs/rectangles.png

# SONAMEs carry the ABI version; RUNPATHs are relative to the files.
dynamic() { readelf -d "$prefix/$1" | sed -n "s/.*($2).*\[\(.*\)\]/\1/p"; }
major=$(sed -n 's/#define ZEL_VERSION_MAJOR //p' "$prefix/include/zel/zel_version.h")
[[ "$(dynamic "$libdir/libzel.so" SONAME)" == "libzel.so.$major" ]] || fail "libzel.so's SONAME"
[[ "$(dynamic "$libdir/libzelvd.so" SONAME)" == "libzelvd.so.$major" ]] || fail "libzelvd.so's SONAME"
[[ "$(dynamic "$libdir/libzel.so" RUNPATH)" == '$ORIGIN' ]] || fail "libzel.so's RUNPATH"
[[ -z "$(dynamic "$libdir/libzelvd.so" RUNPATH)" ]] || fail "libzelvd.so has a RUNPATH"
[[ "$(dynamic bin/zel-demo RUNPATH)" == "\$ORIGIN/../$libdir" ]] || fail "zel-demo's RUNPATH"
[[ "$(dynamic bin/zel-play RUNPATH)" == "\$ORIGIN/../$libdir" ]] || fail "zel-play's RUNPATH"
[[ "$(dynamic bin/zel-explain RUNPATH)" == "\$ORIGIN/../$libdir" ]] || fail "zel-explain's RUNPATH"
[[ "$(dynamic bin/zel-walk RUNPATH)" == "\$ORIGIN/../$libdir" ]] || fail "zel-walk's RUNPATH"

# No installed file names the tree it came from.
expect_no_tree_paths "$source" "$build"

examples=$prefix/share/doc/zel/examples
echo "== find_package(zel)"
cmake -S "$examples" -B "$work/find" -G "$generator" -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags -Wall -Wextra" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$work/find" >/dev/null
(cd "$work" && "$work/find/zel-example" "$work/find.png")
[[ -s "$work/find.png" ]] || fail "the example wrote no screen"

echo "== pkg-config zel zelvd"
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
[[ "$(pkg-config --modversion zel)" == "$(sed -n 's/#define ZEL_VERSION_STRING "\(.*\)"/\1/p' \
  "$prefix/include/zel/zel_version.h")" ]] || fail "zel.pc's version"
read -r -a compile <<<"$(pkg-config --cflags --libs zel zelvd)"
"$cc" "${flags[@]}" -std=c99 -Wall -Wextra -Werror -DZEL_EXAMPLE_VIRTUAL_DISPLAY "$examples/host.c" \
  "${compile[@]}" -Wl,-rpath,"$(pkg-config --variable=libdir zel)" -o "$work/pkg-example"
"$work/pkg-example" "$work/pkg.png"
[[ -s "$work/pkg.png" ]] || fail "the example wrote no screen"

echo "== escape_protocol.h, as a display driver in C includes it"
printf '#include "escape_protocol.h"\nint answers(const OverlayParams *p) { return p->mode; }\n' >"$work/driver.c"
read -r -a compile <<<"$(pkg-config --cflags zel)"
"$cc" "${flags[@]}" -std=c99 -Wall -Wextra -Werror -c "$work/driver.c" "${compile[@]}" -o "$work/driver.o"

echo "== the installed demo"
"$prefix/bin/zel-demo" --size 176x144 --frames 4 --fps 0 --png "$work/demo.png" >/dev/null
[[ -s "$work/demo.png" ]] || fail "the demo wrote no screen"
echo "== the installed zel-play"
printf 'YUV4MPEG2 W2 H2 F25:1\nFRAME\n\020\020\020\020\200\200' >"$work/clip.y4m"
"$prefix/bin/zel-play" --fps 0 --png "$work/play.png" "$work/clip.y4m" >/dev/null
[[ -s "$work/play.png" ]] || fail "zel-play wrote no screen"

echo "== the installed tools, on the installed demo"
"$prefix/bin/zel-walk" --mode once -- "$prefix/bin/zel-demo" --size 64x48 --frames 2 --fps 0 --png /dev/null \
  >"$work/walk.txt" || fail "zel-walk on the demo: $(tail -n 3 "$work/walk.txt")"
# A record of zeros is refused: exit status 1, and why.
explained=0
head -c 436 /dev/zero | od -An -v -tx1 | "$prefix/bin/zel-explain" --request 0 >"$work/explain.txt" || explained=$?
[[ $explained -eq 1 ]] && grep -q "the format's size word is 0" "$work/explain.txt" ||
  fail "zel-explain on a record of zeros: $explained, $(cat "$work/explain.txt")"
echo "check_install: all checks hold"
