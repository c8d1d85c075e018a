#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds musl from Debian's own musl source with Debian's cross gcc, for an
# architecture that Debian has no musl-dev for (big-endian MIPS), into a
# prefix of its own laid out as the target's root: PREFIX/usr/include,
# PREFIX/usr/lib (with musl-gcc.specs) and the loader in PREFIX/lib. The
# programs it links ask for the loader at the device's path, /lib. Nothing
# outside PREFIX is written; nothing when musl is there.
#   cmake/toolchains/build-musl.sh GNU_TRIPLE MUSL_TRIPLE [--prefix DIR] [--add-deb-src]
# DIR defaults to $MAILDPARSE_SYSROOTS/MUSL_TRIPLE (MAILDPARSE_SYSROOTS:
# ~/.cache/maildparse/sysroots), where the musl toolchain files look.
# --add-deb-src lets it add deb-src entries for apt's own suites when apt
# has none (as root); without it, it says what is missing.
set -euo pipefail
usage() { echo "usage: $0 GNU_TRIPLE MUSL_TRIPLE [--prefix DIR] [--add-deb-src]" >&2; exit 2; }
[ $# -ge 2 ] || usage
gnu=$1 musl=$2
shift 2
prefix=${MAILDPARSE_SYSROOTS:-$HOME/.cache/maildparse/sysroots}/$musl add_deb_src=
while [ $# -gt 0 ]; do
  case $1 in
    --prefix) [ $# -ge 2 ] || usage; prefix=$2; shift 2 ;;
    --add-deb-src) add_deb_src=1; shift ;;
    *) usage ;;
  esac
done
case $prefix in /*) ;; *) prefix=$PWD/$prefix ;; esac
# One build at a time into a prefix: a second caller waits, then finds it
# there. The lock is the prefix's own, so that nothing is written beside it.
mkdir -p "$prefix"
exec 9< "$prefix"
flock 9
if [ -e "$prefix/usr/lib/musl-gcc.specs" ]; then
  echo "musl for $musl is installed in $prefix"
  exit 0
fi
command -v "$gnu-gcc" >/dev/null || { echo "$gnu-gcc is missing: apt-get install gcc-$gnu" >&2; exit 1; }
# apt-get source needs deb-src entries: those of the suites that apt uses.
if ! apt-get source --print-uris musl >/dev/null 2>&1; then
  if [ -z "$add_deb_src" ]; then
    echo "apt has no deb-src entry for musl's source: add one, or run again with --add-deb-src (as root)" >&2
    exit 1
  fi
  if [ -e /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      > /etc/apt/sources.list.d/debian-src.sources
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/debian-src.list
  fi
  apt-get update
fi
command -v dpkg-source >/dev/null || { echo "dpkg-source is missing: apt-get install dpkg-dev" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get source musl
cd musl-*/
./configure --target="$gnu" CROSS_COMPILE="$gnu-" --prefix="$prefix/usr" --syslibdir=/lib --disable-wrapper
make -j"$(nproc)"
# The loader's link goes into the prefix; the specs file names /lib, as on the device.
make install-libs install-headers syslibdir="$prefix/lib"
loader=$(cd "$prefix/lib" && ls ld-musl-*.so.1)
ln -sfn ../usr/lib/libc.so "$prefix/lib/$loader"
sh tools/musl-gcc.specs.sh "$prefix/usr/include" "$prefix/usr/lib" "/lib/$loader" > "$prefix/usr/lib/musl-gcc.specs"
echo "musl for $musl is installed from Debian's source in $prefix"
