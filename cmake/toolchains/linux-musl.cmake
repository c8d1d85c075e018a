# SPDX-License-Identifier: MIT
# Shared part of the musl toolchains: set MAILDPARSE_GCC_PREFIX (the gcc
# that generates code for the architecture), MAILDPARSE_MUSL_TRIPLE (where
# Debian's musl-dev for it lives) and MAILDPARSE_QEMU_CPU first. gcc is
# pointed at musl by musl's own specs file; what runs on the target needs no
# C++ library, and Debian has none built for musl.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${MAILDPARSE_GCC_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${MAILDPARSE_GCC_PREFIX}g++)
set(maildparse_musl_specs /usr/lib/${MAILDPARSE_MUSL_TRIPLE}/musl-gcc.specs)
if(NOT EXISTS ${maildparse_musl_specs})
  message(FATAL_ERROR "${maildparse_musl_specs} is missing: install musl-dev for ${MAILDPARSE_MUSL_TRIPLE}, "
    "or where Debian has none, build it with cmake/toolchains/build-musl.sh")
endif()
set(CMAKE_C_FLAGS_INIT "-specs=${maildparse_musl_specs}")
set(CMAKE_CXX_FLAGS_INIT "-specs=${maildparse_musl_specs} -nostdinc++")
# CMake's own compiler checks would link a C++ program, and so the C++
# library that musl does not have: they compile only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH /usr/lib/${MAILDPARSE_MUSL_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# musl's loader for the architecture sits in /lib, where qemu-user finds it.
if(MAILDPARSE_QEMU_CPU)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${MAILDPARSE_QEMU_CPU})
endif()
