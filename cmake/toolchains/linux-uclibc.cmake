# SPDX-License-Identifier: MIT
# Shared part of the uClibc-ng toolchains: set MAILDPARSE_GCC_PREFIX,
# MAILDPARSE_UCLIBC_ARCH (uClibc-ng lives in /usr/ARCH-linux-uclibc) and
# MAILDPARSE_QEMU_CPU first. gcc is pointed at uClibc-ng by the specs file
# that cmake/toolchains/build-uclibc.sh writes beside it.
set(MAILDPARSE_LIBC_ROOT /usr/${MAILDPARSE_UCLIBC_ARCH}-linux-uclibc)
set(MAILDPARSE_LIBC_SPECS ${MAILDPARSE_LIBC_ROOT}/usr/lib/uclibc-gcc.specs)
set(MAILDPARSE_LIBC_MISSING "build uClibc-ng with cmake/toolchains/build-uclibc.sh ${MAILDPARSE_UCLIBC_ARCH}")
include(${CMAKE_CURRENT_LIST_DIR}/linux-specs.cmake)
# Its loader expands $ORIGIN in DT_RPATH only, not in the DT_RUNPATH that
# the linker writes by default: the programs would not find the library.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--disable-new-dtags")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--disable-new-dtags")
