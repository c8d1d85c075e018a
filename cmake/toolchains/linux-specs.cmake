# SPDX-License-Identifier: MIT
# Shared part of the toolchains that point Debian's gcc at another C library
# through that library's specs file. Set first: MAILDPARSE_GCC_PREFIX (the
# gcc that generates code for the architecture), MAILDPARSE_LIBC_SPECS (the
# specs file), MAILDPARSE_LIBC_ROOT (where the C library's files are),
# MAILDPARSE_LIBC_FLAGS (what gcc takes beside the specs file, if anything),
# MAILDPARSE_LIBC_MISSING (what to do when the specs file is missing) and
# MAILDPARSE_QEMU_CPU. What runs on the target needs no C++ library, and
# Debian has none built for these C libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${MAILDPARSE_GCC_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${MAILDPARSE_GCC_PREFIX}g++)
if(NOT EXISTS ${MAILDPARSE_LIBC_SPECS})
  message(FATAL_ERROR "${MAILDPARSE_LIBC_SPECS} is missing: ${MAILDPARSE_LIBC_MISSING}")
endif()
string(STRIP "${MAILDPARSE_LIBC_FLAGS} -specs=${MAILDPARSE_LIBC_SPECS}" maildparse_libc_flags)
set(CMAKE_C_FLAGS_INIT "${maildparse_libc_flags}")
set(CMAKE_CXX_FLAGS_INIT "${maildparse_libc_flags} -nostdinc++")
# CMake's own compiler checks would link a C++ program, and so the C++
# library that the C library does not have: they compile only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH ${MAILDPARSE_LIBC_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(MAILDPARSE_QEMU_CPU)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${MAILDPARSE_QEMU_CPU})
endif()
