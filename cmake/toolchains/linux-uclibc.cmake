# SPDX-License-Identifier: MIT
# Shared part of the uClibc-ng toolchains: set MAILDPARSE_GCC_PREFIX,
# MAILDPARSE_UCLIBC_ARCH and MAILDPARSE_QEMU_CPU first. gcc is pointed at
# uClibc-ng by the specs file that cmake/toolchains/build-uclibc.sh writes
# into MAILDPARSE_SYSROOTS/ARCH-linux-uclibc, with that folder as its
# sysroot, by which the specs file names its files; its programs ask for the
# device's loader in /lib.
include(${CMAKE_CURRENT_LIST_DIR}/linux-sysroots.cmake)
set(MAILDPARSE_LIBC_ROOT ${MAILDPARSE_SYSROOTS}/${MAILDPARSE_UCLIBC_ARCH}-linux-uclibc)
set(MAILDPARSE_LIBC_SPECS ${MAILDPARSE_LIBC_ROOT}/usr/lib/uclibc-gcc.specs)
set(MAILDPARSE_LIBC_FLAGS --sysroot=${MAILDPARSE_LIBC_ROOT})
set(MAILDPARSE_LIBC_MISSING "build uClibc-ng with cmake/toolchains/build-uclibc.sh ${MAILDPARSE_UCLIBC_ARCH} (into ${MAILDPARSE_LIBC_ROOT}, or set MAILDPARSE_SYSROOTS)")
include(${CMAKE_CURRENT_LIST_DIR}/linux-specs.cmake)
