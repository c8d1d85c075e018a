# SPDX-License-Identifier: MIT
# 32-bit big-endian MIPS with musl, which cmake/toolchains/build-musl.sh
# builds from Debian's source; runs under qemu-mips.
set(CMAKE_SYSTEM_PROCESSOR mips)
set(MAILDPARSE_GCC_PREFIX mips-linux-gnu-)
set(MAILDPARSE_MUSL_TRIPLE mips-linux-musl)
set(MAILDPARSE_QEMU_CPU mips)
include(${CMAKE_CURRENT_LIST_DIR}/linux-musl.cmake)
