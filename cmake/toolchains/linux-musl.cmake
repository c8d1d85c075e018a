# SPDX-License-Identifier: MIT
# Shared part of the musl toolchains: set MAILDPARSE_GCC_PREFIX,
# MAILDPARSE_MUSL_TRIPLE (where musl for it lives) and MAILDPARSE_QEMU_CPU
# first. gcc is pointed at musl by musl's own specs file; musl's loader for
# the architecture sits in /lib, where qemu-user finds it.
set(MAILDPARSE_LIBC_SPECS /usr/lib/${MAILDPARSE_MUSL_TRIPLE}/musl-gcc.specs)
set(MAILDPARSE_LIBC_ROOT /usr/lib/${MAILDPARSE_MUSL_TRIPLE})
set(MAILDPARSE_LIBC_MISSING "install musl-dev for ${MAILDPARSE_MUSL_TRIPLE}, or where Debian has none, build it with cmake/toolchains/build-musl.sh")
include(${CMAKE_CURRENT_LIST_DIR}/linux-specs.cmake)
