# SPDX-License-Identifier: MIT
# x86-64 with uClibc-ng, built by the machine's own gcc; runs natively.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MAILDPARSE_GCC_PREFIX "")
set(MAILDPARSE_UCLIBC_ARCH x86_64)
set(MAILDPARSE_QEMU_CPU "")
include(${CMAKE_CURRENT_LIST_DIR}/linux-uclibc.cmake)
