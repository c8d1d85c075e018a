# SPDX-License-Identifier: MIT
# 32-bit big-endian MIPS with uClibc-ng; runs under qemu-mips. uClibc-ng
# 1.0.35 has a 32-bit time_t there, which the configure refuses.
set(CMAKE_SYSTEM_PROCESSOR mips)
set(MAILDPARSE_GCC_PREFIX mips-linux-gnu-)
set(MAILDPARSE_UCLIBC_ARCH mips)
set(MAILDPARSE_QEMU_CPU mips)
include(${CMAKE_CURRENT_LIST_DIR}/linux-uclibc.cmake)
