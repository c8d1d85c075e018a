# SPDX-License-Identifier: MIT
# The firmware's utility libraries, as MAILDPARSE_PLATFORM_LIBS names them:
# library names (found with find_library, first in MAILDPARSE_PLATFORM_DIR,
# then in the toolchain's library paths and sysroot), full paths, or CMake
# targets. Sets, in the caller's scope:
#   maildparse_platform       what to link
#   maildparse_platform_dirs  the folders of the libraries that were found or named by path,
#                             for the linker to find them as the library's dependencies
# A library that cannot be found, one built for another architecture or C
# library, or a set that lacks one of the eight functions, fails the
# configure, naming what was searched, what the library is, or what is missing.

set(maildparse_platform_functions
  slab_dmalloc slab_dstrdup slab_dstrndup slab_cbcontext_free
  stringlist_split stringlist_append_string stringlist_free pidfile_read)

function(maildparse_find_platform_library name out)
  set(variable MAILDPARSE_PLATFORM_LIBRARY_${name})
  if(MAILDPARSE_PLATFORM_DIR)
    # As given, not below the sysroot: a firmware's staging folder is often elsewhere.
    find_library(${variable} NAMES ${name} PATHS ${MAILDPARSE_PLATFORM_DIR}
      NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  endif()
  find_library(${variable} NAMES ${name})
  if(NOT ${variable})
    set(searched "the toolchain's library paths")
    if(CMAKE_FIND_ROOT_PATH OR CMAKE_SYSROOT)
      string(APPEND searched " below the sysroot '${CMAKE_FIND_ROOT_PATH}${CMAKE_SYSROOT}'")
    endif()
    if(MAILDPARSE_PLATFORM_DIR)
      set(searched "MAILDPARSE_PLATFORM_DIR '${MAILDPARSE_PLATFORM_DIR}' and ${searched}")
    endif()
    message(FATAL_ERROR "MAILDPARSE_PLATFORM_LIBS: cannot find the library '${name}' "
      "(searched ${searched}). Give MAILDPARSE_PLATFORM_DIR, or the library's full path.")
  endif()
  set(${out} ${${variable}} PARENT_SCOPE)
endfunction()

# An ELF file's class, byte order and machine as "CLASS DATA MACHINE", read
# from the header at OFFSET (in hex digits) of the hex text HEX; empty when
# it is no ELF file there (a link script, say).
function(maildparse_elf_identity hex offset out)
  set(${out} "" PARENT_SCOPE)
  string(SUBSTRING "${hex}" ${offset} 40 header)
  string(LENGTH "${header}" length)
  if(NOT length EQUAL 40 OR NOT header MATCHES "^7f454c46")
    return()
  endif()
  string(SUBSTRING "${header}" 8 2 class)
  string(SUBSTRING "${header}" 10 2 data)
  string(SUBSTRING "${header}" 36 4 machine)
  if(data STREQUAL "01") # little-endian: the machine's low byte first
    string(SUBSTRING "${machine}" 0 2 low)
    string(SUBSTRING "${machine}" 2 2 high)
    set(machine "${high}${low}")
  endif()
  set(${out} "${class} ${data} ${machine}" PARENT_SCOPE)
endfunction()

# "32-bit big-endian MIPS", say, for an identity of maildparse_elf_identity.
function(maildparse_elf_description identity out)
  separate_arguments(parts UNIX_COMMAND "${identity}")
  list(GET parts 0 class)
  list(GET parts 1 data)
  list(GET parts 2 machine)
  set(names 0003 x86 0008 MIPS 0014 PowerPC 0028 ARM 003e x86-64 00b7 AArch64 00f3 RISC-V)
  list(FIND names "${machine}" index)
  if(index EQUAL -1)
    set(name "machine 0x${machine}")
  else()
    math(EXPR index "${index} + 1")
    list(GET names ${index} name)
  endif()
  set(bits 32)
  if(class STREQUAL "02")
    set(bits 64)
  endif()
  set(order little-endian)
  if(data STREQUAL "02")
    set(order big-endian)
  endif()
  set(${out} "${bits}-bit ${order} ${name}" PARENT_SCOPE)
endfunction()

# The target's identity, from an object that the compiler makes for it.
function(maildparse_target_elf_identity out)
  set(dir ${CMAKE_BINARY_DIR}/CMakeFiles/maildparse-target-elf)
  file(WRITE ${dir}/probe.c "int maildparse_probe(void) { return 0; }\n")
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  try_compile(built ${dir}/build ${dir}/probe.c COPY_FILE ${dir}/probe.a)
  set(${out} "" PARENT_SCOPE)
  if(built)
    file(READ ${dir}/probe.a hex LIMIT 8192 HEX)
    string(FIND "${hex}" "7f454c46" offset)
    if(offset GREATER -1)
      maildparse_elf_identity("${hex}" ${offset} identity)
      set(${out} "${identity}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

# A platform library for another architecture, or linked against another C
# library, fails here by name: the linker would only say that a function is missing.
function(maildparse_check_platform_target path)
  file(READ "${path}" hex LIMIT 20 HEX)
  maildparse_elf_identity("${hex}" 0 identity)
  if(NOT identity)
    return()
  endif()
  if(NOT DEFINED MAILDPARSE_TARGET_ELF_IDENTITY)
    maildparse_target_elf_identity(target)
    set(MAILDPARSE_TARGET_ELF_IDENTITY "${target}" CACHE INTERNAL "")
  endif()
  if(MAILDPARSE_TARGET_ELF_IDENTITY AND NOT identity STREQUAL MAILDPARSE_TARGET_ELF_IDENTITY)
    maildparse_elf_description("${identity}" library)
    maildparse_elf_description("${MAILDPARSE_TARGET_ELF_IDENTITY}" target)
    message(FATAL_ERROR "MAILDPARSE_PLATFORM_LIBS: '${path}' is a library for ${library}, "
      "and this build is for ${target}: give the firmware's library for this target")
  endif()
  if(NOT CMAKE_READELF OR NOT MAILDPARSE_LIBC_SONAMES)
    return()
  endif()
  execute_process(COMMAND ${CMAKE_READELF} -d "${path}" OUTPUT_VARIABLE dynamic ERROR_QUIET)
  string(REGEX MATCH "\\[(libc\\.so[.0-9]*)\\]" needed "${dynamic}")
  set(needed "${CMAKE_MATCH_1}")
  set(sonames libc.so.6 glibc libc.so.1 uClibc-ng libc.so.0 uClibc-ng libc.so musl)
  if(needed AND NOT needed IN_LIST MAILDPARSE_LIBC_SONAMES)
    list(FIND sonames "${needed}" index)
    set(libc "another C library")
    if(index GREATER -1)
      math(EXPR index "${index} + 1")
      list(GET sonames ${index} libc)
    endif()
    message(FATAL_ERROR "MAILDPARSE_PLATFORM_LIBS: '${path}' is linked against ${libc} (it needs ${needed}), "
      "and this build is for ${MAILDPARSE_LIBC}: give the firmware's library "
      "built for the same C library")
  endif()
endfunction()

# The eight functions must be defined by the libraries given: a link error
# of the tool would otherwise name only the function.
function(maildparse_check_platform_functions libraries)
  include(CheckFunctionExists)
  # Linked, whatever a toolchain file chose for CMake's own checks: a
  # compile alone finds no missing function.
  set(CMAKE_TRY_COMPILE_TARGET_TYPE EXECUTABLE)
  set(CMAKE_REQUIRED_LIBRARIES ${libraries})
  set(CMAKE_REQUIRED_QUIET ON)
  foreach(function IN LISTS maildparse_platform_functions)
    string(MAKE_C_IDENTIFIER "${libraries}" key)
    set(variable MAILDPARSE_PLATFORM_HAS_${function}_${key})
    check_function_exists(${function} ${variable})
    if(NOT ${variable})
      message(FATAL_ERROR "MAILDPARSE_PLATFORM_LIBS: the firmware libraries '${libraries}' "
        "do not define ${function}, which libmaildparse calls")
    endif()
  endforeach()
endfunction()

set(maildparse_platform "")
set(maildparse_platform_dirs "")
set(maildparse_platform_checkable ON)
foreach(item IN LISTS MAILDPARSE_PLATFORM_LIBS)
  if(TARGET ${item})
    # Built with the firmware's own build: its functions are checked when
    # the tool links.
    set(maildparse_platform_checkable OFF)
    list(APPEND maildparse_platform ${item})
    continue()
  endif()
  if(IS_ABSOLUTE "${item}")
    if(NOT EXISTS "${item}")
      message(FATAL_ERROR "MAILDPARSE_PLATFORM_LIBS: '${item}' does not exist")
    endif()
    set(path "${item}")
  else()
    maildparse_find_platform_library("${item}" path)
  endif()
  maildparse_check_platform_target("${path}")
  list(APPEND maildparse_platform "${path}")
  get_filename_component(directory "${path}" DIRECTORY)
  list(APPEND maildparse_platform_dirs "${directory}")
endforeach()
list(REMOVE_DUPLICATES maildparse_platform_dirs)
if(maildparse_platform_checkable)
  maildparse_check_platform_functions("${maildparse_platform}")
endif()
message(STATUS "libmaildparse's platform: ${maildparse_platform}")
