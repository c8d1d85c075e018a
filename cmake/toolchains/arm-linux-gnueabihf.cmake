# SPDX-License-Identifier: MIT
# 32-bit ARM, hard-float EABI.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(MAILDPARSE_TRIPLE arm-linux-gnueabihf)
set(MAILDPARSE_QEMU_CPU arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
