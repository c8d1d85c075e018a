# SPDX-License-Identifier: MIT
# 32-bit big-endian MIPS.
set(CMAKE_SYSTEM_PROCESSOR mips)
set(MAILDPARSE_TRIPLE mips-linux-gnu)
set(MAILDPARSE_QEMU_CPU mips)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
