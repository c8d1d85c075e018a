# SPDX-License-Identifier: MIT
# The firmware's utility libraries, as MAILDPARSE_PLATFORM_LIBS names them:
# library names (found with find_library, first in MAILDPARSE_PLATFORM_DIR,
# then in the toolchain's library paths and sysroot), full paths, or CMake
# targets. Sets, in the caller's scope:
#   maildparse_platform       what to link
#   maildparse_platform_dirs  the folders of the libraries that were found or named by path,
#                             for the linker to find them as the library's dependencies
# A library that cannot be found, or a set that lacks one of the eight
# functions, fails the configure, naming what was searched or missing.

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
  list(APPEND maildparse_platform "${path}")
  get_filename_component(directory "${path}" DIRECTORY)
  list(APPEND maildparse_platform_dirs "${directory}")
endforeach()
list(REMOVE_DUPLICATES maildparse_platform_dirs)
if(maildparse_platform_checkable)
  maildparse_check_platform_functions("${maildparse_platform}")
endif()
message(STATUS "libmaildparse's platform: ${maildparse_platform}")
