# SPDX-License-Identifier: MIT
# 32-bit little-endian MIPS with musl; runs under qemu-mipsel.
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(MAILDPARSE_GCC_PREFIX mipsel-linux-gnu-)
set(MAILDPARSE_MUSL_TRIPLE mipsel-linux-musl)
set(MAILDPARSE_QEMU_CPU mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/linux-musl.cmake)
