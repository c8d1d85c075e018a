# SPDX-License-Identifier: MIT
# 32-bit little-endian MIPS with glibc.
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(MAILDPARSE_TRIPLE mipsel-linux-gnu)
set(MAILDPARSE_QEMU_CPU mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
