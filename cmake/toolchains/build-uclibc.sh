#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds uClibc-ng 1.0.35 from Debian's uclibc-source for x86_64 (with the
# machine's gcc) or mips (with Debian's mips-linux-gnu gcc) into a prefix of
# its own laid out as the target's root (PREFIX/lib, PREFIX/usr/lib,
# PREFIX/usr/include), with a specs file, PREFIX/usr/lib/uclibc-gcc.specs,
# that points gcc at it as musl's specs file points gcc at musl, given with
# the prefix as gcc's sysroot:
#   gcc --sysroot=PREFIX -specs=PREFIX/usr/lib/uclibc-gcc.specs ...
# The specs file names every file by the sysroot and the kernel's headers
# are copied in, so that the prefix can be moved. Its programs ask for the
# loader at the device's path (/lib/ld64-uClibc.so.0), and the loader
# searches the device's /lib and /usr/lib. With --headers-only it installs
# the headers alone (enough to learn what the C library gives, such as its
# time_t). Nothing outside PREFIX is written (the build, too, is done
# inside it); nothing when it is there.
#   cmake/toolchains/build-uclibc.sh x86_64|mips [--prefix DIR] [--headers-only]
# DIR defaults to $MAILDPARSE_SYSROOTS/ARCH-linux-uclibc (MAILDPARSE_SYSROOTS:
# ~/.cache/maildparse/sysroots), where the uClibc-ng toolchain files look.
# The source comes from /usr/src/uClibc-ng-*.tar.xz (apt-get install uclibc-source).
#
# The configuration, beyond uClibc-ng's defconfig for the architecture:
#   KERNEL_HEADERS        a copy of the kernel's linux, asm-generic and the
#                         architecture's asm headers, joined in one folder
#   RUNTIME_PREFIX=/, DEVEL_PREFIX=/usr/   the device's paths
#   HARDWIRED_ABSPATH off the libc.so link script names its parts, found in
#                         the prefix by the specs file's -L, not at host paths
#   LDSO_CACHE_SUPPORT off  a device has no ldconfig; under qemu-user the loader
#                         would read the host's glibc cache, and complain
#   UCLIBC_HAS_THREADS_NATIVE=y   POSIX threads (NPTL) in place of HAS_NO_THREADS
#   LDSO_GNU_HASH_SUPPORT=y       without it the loader resolves no symbol of
#                                 what Debian's gcc links (it hashes GNU-style)
set -euo pipefail
usage() { echo "usage: $0 x86_64|mips [--prefix DIR] [--headers-only]" >&2; exit 2; }
[ $# -ge 1 ] || usage
arch=$1
shift
prefix=${MAILDPARSE_SYSROOTS:-$HOME/.cache/maildparse/sysroots}/$arch-linux-uclibc headers_only=
while [ $# -gt 0 ]; do
  case $1 in
    --prefix) [ $# -ge 2 ] || usage; prefix=$2; shift 2 ;;
    --headers-only) headers_only=1; shift ;;
    *) usage ;;
  esac
done
case $prefix in /*) ;; *) prefix=$PWD/$prefix ;; esac
case $arch in
  x86_64) cross="" kernel=/usr/include asm=/usr/include/x86_64-linux-gnu/asm loader=ld64-uClibc.so.0 ;;
  mips) cross=mips-linux-gnu- kernel=/usr/mips-linux-gnu/include asm=/usr/mips-linux-gnu/include/asm
    loader=ld-uClibc.so.0 ;;
  *) echo "no uClibc-ng build for $arch here" >&2; exit 2 ;;
esac
# One build at a time into a prefix: a second caller waits, then finds it
# there. The lock is the prefix's own, so that nothing is written beside it.
mkdir -p "$prefix"
exec 9< "$prefix"
flock 9
specs=$prefix/usr/lib/uclibc-gcc.specs
config=$prefix/usr/include/bits/uClibc_config.h
# A specs file that names files by the sysroot (%R) is this script's; an
# older one named them by absolute paths, and is built again.
if grep -qF '%R' "$specs" 2>/dev/null && grep -qF '"/usr/kernel-include"' "$config" &&
  { [ -n "$headers_only" ] || [ -e "$prefix/lib/$loader" ]; }; then
  echo "uClibc-ng for $arch is installed in $prefix"
  exit 0
fi
command -v "${cross}gcc" >/dev/null || { echo "${cross}gcc is missing" >&2; exit 1; }
source=$(ls /usr/src/uClibc-ng-*.tar.xz 2>/dev/null | head -n 1 || true)
[ -n "$source" ] || { echo "uClibc-ng's source is missing: apt-get install uclibc-source" >&2; exit 1; }
# The kernel's headers, copied into one folder that stays for the specs file.
rm -rf "$prefix/usr/kernel-include"
mkdir -p "$prefix/usr/kernel-include"
cp -RL "$kernel/linux" "$kernel/asm-generic" "$prefix/usr/kernel-include/"
cp -RL "$asm" "$prefix/usr/kernel-include/asm"
work=$(mktemp -d "$prefix/.build.XXXXXX")
trap 'rm -rf "$work"' EXIT
tar -xf "$source" -C "$work"
cd "$work"/uClibc-ng-*/
make ARCH="$arch" defconfig >/dev/null
sed -i -e "s|^KERNEL_HEADERS=.*|KERNEL_HEADERS=\"$prefix/usr/kernel-include\"|" \
  -e "s|^CROSS_COMPILER_PREFIX=.*|CROSS_COMPILER_PREFIX=\"$cross\"|" \
  -e 's|^RUNTIME_PREFIX=.*|RUNTIME_PREFIX="/"|' \
  -e 's|^DEVEL_PREFIX=.*|DEVEL_PREFIX="/usr/"|' \
  -e 's|^HARDWIRED_ABSPATH=y|# HARDWIRED_ABSPATH is not set|' \
  -e 's|^LDSO_CACHE_SUPPORT=y|# LDSO_CACHE_SUPPORT is not set|' \
  -e 's|^HAS_NO_THREADS=y|# HAS_NO_THREADS is not set|' \
  -e 's|^# UCLIBC_HAS_THREADS_NATIVE is not set|UCLIBC_HAS_THREADS_NATIVE=y|' \
  -e 's|^# LDSO_GNU_HASH_SUPPORT is not set|LDSO_GNU_HASH_SUPPORT=y|' .config
{ yes "" || true; } | make ARCH="$arch" oldconfig >/dev/null # yes ends by SIGPIPE
if [ -n "$headers_only" ]; then
  make ARCH="$arch" PREFIX="$prefix" install_headers
else
  make ARCH="$arch" -j"$(nproc)" >/dev/null
  make ARCH="$arch" PREFIX="$prefix" install >/dev/null
fi
# The configuration's echo of where the kernel's headers were, as the sysroot has them.
sed -i "s|\"$prefix/usr/kernel-include\"|\"/usr/kernel-include\"|" "$config"
# gcc on uClibc-ng: its headers, the kernel's and gcc's own; its start files;
# its libraries by their names in the prefix; the device's loader. %R is
# the sysroot that gcc is given; gcc's own files are found as always.
mkdir -p "$prefix/usr/lib"
cat > "$specs" <<'SPECS'
%rename cpp_options old_cpp_options

*cpp_options:
-nostdinc -isystem %R/usr/include -isystem %R/usr/kernel-include -isystem include%s %(old_cpp_options)

*cc1:
%(cc1_cpu) -nostdinc -isystem %R/usr/include -isystem %R/usr/kernel-include -isystem include%s

*link_libgcc:
-L%R/usr/lib -L%R/lib -L .%s

*libgcc:
libgcc.a%s %:if-exists(libgcc_eh.a%s)

*startfile:
%{!shared: %R/usr/lib/Scrt1.o} %R/usr/lib/crti.o crtbeginS.o%s

*endfile:
crtendS.o%s %R/usr/lib/crtn.o

SPECS
cat >> "$specs" <<SPECS
*link:
-dynamic-linker /lib/$loader -nostdlib %{shared:-shared} %{static:-static} %{rdynamic:-export-dynamic}

SPECS
echo "uClibc-ng for $arch is installed in $prefix"
