#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds musl from Debian's own musl source with Debian's cross gcc, for an
# architecture that Debian has no musl-dev for (big-endian MIPS), and
# installs it where the musl toolchain files look: its libraries and
# musl-gcc.specs in /usr/lib/MUSL_TRIPLE, its headers in
# /usr/include/MUSL_TRIPLE, its loader in /lib. Nothing when it is there.
#   cmake/toolchains/build-musl.sh GNU_TRIPLE MUSL_TRIPLE   (as root; e.g. mips-linux-gnu mips-linux-musl)
set -euo pipefail
gnu=$1 musl=$2
if [ -e "/usr/lib/$musl/musl-gcc.specs" ]; then
  echo "musl for $musl is installed"
  exit 0
fi
command -v "$gnu-gcc" >/dev/null || { echo "$gnu-gcc is missing: apt-get install gcc-$gnu" >&2; exit 1; }
# apt-get source needs deb-src entries: those of the suites that apt uses.
if ! apt-get source --print-uris musl >/dev/null 2>&1; then
  if [ -e /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      > /etc/apt/sources.list.d/debian-src.sources
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/debian-src.list
  fi
  apt-get update
fi
command -v dpkg-source >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends dpkg-dev
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get source musl
cd musl-*/
./configure --target="$gnu" CROSS_COMPILE="$gnu-" --prefix=/usr --libdir="/usr/lib/$musl" \
  --includedir="/usr/include/$musl" --syslibdir=/lib --enable-wrapper=gcc
make -j"$(nproc)"
make install
echo "musl for $musl is installed from Debian's source"
