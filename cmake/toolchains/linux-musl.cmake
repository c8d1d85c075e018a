# SPDX-License-Identifier: MIT
# Shared part of the musl toolchains: set MAILDPARSE_GCC_PREFIX,
# MAILDPARSE_MUSL_TRIPLE and MAILDPARSE_QEMU_CPU first. gcc is pointed at
# musl by musl's own specs file: Debian's musl-dev for the architecture
# (/usr/lib/TRIPLE), else the one that cmake/toolchains/build-musl.sh built
# into MAILDPARSE_SYSROOTS/TRIPLE. Either names the device's loader, /lib/ld-musl-*.
include(${CMAKE_CURRENT_LIST_DIR}/linux-sysroots.cmake)
set(MAILDPARSE_LIBC_ROOT /usr/lib/${MAILDPARSE_MUSL_TRIPLE})
set(MAILDPARSE_LIBC_SPECS ${MAILDPARSE_LIBC_ROOT}/musl-gcc.specs)
if(NOT EXISTS ${MAILDPARSE_LIBC_SPECS})
  set(MAILDPARSE_LIBC_ROOT ${MAILDPARSE_SYSROOTS}/${MAILDPARSE_MUSL_TRIPLE})
  set(MAILDPARSE_LIBC_SPECS ${MAILDPARSE_LIBC_ROOT}/usr/lib/musl-gcc.specs)
endif()
set(MAILDPARSE_LIBC_MISSING "install musl-dev for ${MAILDPARSE_MUSL_TRIPLE}, or where Debian has none, build it with cmake/toolchains/build-musl.sh (into ${MAILDPARSE_SYSROOTS}/${MAILDPARSE_MUSL_TRIPLE}, or set MAILDPARSE_SYSROOTS)")
include(${CMAKE_CURRENT_LIST_DIR}/linux-specs.cmake)
