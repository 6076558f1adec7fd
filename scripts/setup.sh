#!/usr/bin/env bash
# Installs what the build needs on Debian: the 32-bit toolchain and the i386
# libraries, SDL2 for the virtual display's window and zel-play's sound,
# Xvfb and xdotool for its tests, FFmpeg's i386 libraries (and the i386
# pkg-config that finds them) for zel-play's reading and its sound
# (libswresample), the ffmpeg command with which its tests make their
# files, and clang-tidy, with which the suite checks the functions' length.
# With --windows, also the mingw-w64 cross toolchain, Wine, and for the
# session test the i386 Mesa OpenGL that Wine's overlays need; with
# --fuzz, clang and its runtimes (libFuzzer and the sanitizers for i386);
# with --ci, clang-format for CI's formatting check.
# As root it installs with apt-get; otherwise it names the command and stops.
set -euo pipefail

packages=(cmake ninja-build g++-multilib pkg-config libgtest-dev:i386 libpng-dev:i386
  libbenchmark-dev:i386 libpixman-1-dev:i386 libsdl2-dev:i386 libx11-dev:i386 xvfb xdotool clang-tidy
  pkgconf:i386 libavformat-dev:i386 libavcodec-dev:i386 libavutil-dev:i386 libswscale-dev:i386
  libswresample-dev:i386 ffmpeg)
for option in "$@"; do
  case "$option" in
    --windows)
      packages+=(g++-mingw-w64-i686 mingw-w64-i686-dev wine wine32:i386 binutils-mingw-w64-i686
        libgl1-mesa-dri:i386 libglx-mesa0:i386)
      ;;
    --fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
    --ci) packages+=(clang-format) ;;
    *) echo "setup: unknown option $option" >&2; exit 2 ;;
  esac
done

need_arch=0
dpkg --print-foreign-architectures | grep -qx i386 || need_arch=1
missing=()
# A name without an architecture may be installed for several (pkg-config
# is, for amd64 and i386): one of them will do.
for p in "${packages[@]}"; do
  dpkg-query -W -f='${db:Status-Status}\n' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
done
if [[ $need_arch -eq 0 && ${#missing[@]} -eq 0 ]]; then
  echo "setup: found what the build needs: the i386 architecture and all ${#packages[@]} packages${*:+ for $*}" >&2
  exit 0
fi

# One command for a root shell, so that sudo in front of it runs all of it.
steps=()
[[ $need_arch -eq 1 ]] && steps+=("dpkg --add-architecture i386")
steps+=("apt-get update")
[[ ${#missing[@]} -gt 0 ]] && steps+=("apt-get install -y ${missing[*]}")
joined=$(printf ' && %s' "${steps[@]}")
command="sh -c '${joined:4}'"
if [[ $(id -u) -ne 0 ]]; then
  echo "setup: missing packages: ${missing[*]:-(the i386 architecture)}" >&2
  echo "setup: run as root (for instance behind sudo):  $command" >&2
  exit 1
fi
echo "setup: installing ${missing[*]:-the i386 architecture}" >&2
dpkg --add-architecture i386
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
