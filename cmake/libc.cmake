# SPDX-License-Identifier: MIT
# The target's C library, from the compiler's own macros, and what follows
# from it. Sets, in the caller's scope:
#   MAILDPARSE_LIBC          glibc, uclibc, musl or other
#   MAILDPARSE_LIBC_SONAMES  the names its programs and libraries need (libc.so.6; libc.so.0 or .1; libc.so)
#   MAILDPARSE_LIBC_DEFINITION  the definition the header holds a consumer's C library to
# and, for uClibc-ng, links with DT_RPATH: its loader expands $ORIGIN there
# only, not in the DT_RUNPATH that linkers write by default, and the
# programs would not find the library.

include(CheckCSourceCompiles)

function(maildparse_libc_has macro variable)
  set(CMAKE_REQUIRED_QUIET ON)
  check_c_source_compiles("#include <stdio.h>
#ifndef ${macro}
#error not ${macro}
#endif
int main(void) { return 0; }" ${variable})
endfunction()

maildparse_libc_has(__UCLIBC__ MAILDPARSE_LIBC_HAS_UCLIBC_MACRO)
maildparse_libc_has(__GLIBC__ MAILDPARSE_LIBC_HAS_GLIBC_MACRO)
maildparse_libc_has(__BIONIC__ MAILDPARSE_LIBC_HAS_BIONIC_MACRO)
if(MAILDPARSE_LIBC_HAS_UCLIBC_MACRO) # uClibc-ng defines __GLIBC__ as well
  set(MAILDPARSE_LIBC uclibc)
  set(MAILDPARSE_LIBC_SONAMES libc.so.0 libc.so.1)
elseif(MAILDPARSE_LIBC_HAS_GLIBC_MACRO)
  set(MAILDPARSE_LIBC glibc)
  set(MAILDPARSE_LIBC_SONAMES libc.so.6)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT MAILDPARSE_LIBC_HAS_BIONIC_MACRO)
  set(MAILDPARSE_LIBC musl) # musl has no macro of its own, by design
  set(MAILDPARSE_LIBC_SONAMES libc.so)
else()
  set(MAILDPARSE_LIBC other)
  set(MAILDPARSE_LIBC_SONAMES "")
endif()
set(MAILDPARSE_LIBC_DEFINITION "")
if(NOT MAILDPARSE_LIBC STREQUAL "other")
  string(TOUPPER "MAILDPARSE_FOR_${MAILDPARSE_LIBC}" MAILDPARSE_LIBC_DEFINITION)
endif()
message(STATUS "libmaildparse's C library: ${MAILDPARSE_LIBC}")

if(MAILDPARSE_LIBC STREQUAL "uclibc")
  add_link_options(LINKER:--disable-new-dtags)
endif()
