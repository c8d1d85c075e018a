# SPDX-License-Identifier: MIT
# Where cmake/toolchains/build-musl.sh and build-uclibc.sh put the C
# libraries they build: MAILDPARSE_SYSROOTS (a CMake or environment
# variable), else ~/.cache/maildparse/sysroots, one folder per triple. The
# environment carries the choice into CMake's try-compile projects, which
# read this file again.
if(DEFINED MAILDPARSE_SYSROOTS)
  set(ENV{MAILDPARSE_SYSROOTS} "${MAILDPARSE_SYSROOTS}")
elseif(DEFINED ENV{MAILDPARSE_SYSROOTS})
  set(MAILDPARSE_SYSROOTS "$ENV{MAILDPARSE_SYSROOTS}")
else()
  set(MAILDPARSE_SYSROOTS "$ENV{HOME}/.cache/maildparse/sysroots")
endif()
