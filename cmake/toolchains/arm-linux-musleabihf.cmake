# SPDX-License-Identifier: MIT
# 32-bit ARM, hard-float EABI, with musl; runs under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(MAILDPARSE_GCC_PREFIX arm-linux-gnueabihf-)
set(MAILDPARSE_MUSL_TRIPLE arm-linux-musleabihf)
set(MAILDPARSE_QEMU_CPU arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-musl.cmake)
