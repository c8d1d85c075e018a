# SPDX-License-Identifier: MIT
# Stages the development files as a firmware build does, then asks each
# pkg-config program for the flags through a wrapper of the kind firmware
# build systems install (host/bin/pkg-config, setting the sysroot from its
# own folder), with the sysroot and the .pc's folder each spelled plainly
# and through "..": every -I
# and -L must name the staged header and library, nothing doubled.
# Arguments: BUILD_DIR, WORK_DIR, PKG_CONFIGS (;-list of programs).
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(sysroot ${WORK_DIR}/sysroot)
set(ENV{DESTDIR} ${sysroot})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --component development)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --component runtime)
unset(ENV{DESTDIR})
file(GLOB_RECURSE pc_files ${sysroot}/*/maildparse.pc)
list(LENGTH pc_files found)
if(NOT found EQUAL 1)
  message(FATAL_ERROR "expected one staged maildparse.pc, found: ${pc_files}")
endif()
file(RELATIVE_PATH pc_dir_in_sysroot ${sysroot} ${pc_files})
get_filename_component(pc_dir_in_sysroot ${pc_dir_in_sysroot} DIRECTORY)

# Each flag that names a folder must name one in the staged tree that holds
# what the flag is for.
function(check_flags flags how)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(includes 0)
  set(libraries 0)
  foreach(flag IN LISTS flags)
    if(flag MATCHES "^-I(.*)$")
      if(NOT EXISTS "${CMAKE_MATCH_1}/maildparse.h")
        message(FATAL_ERROR "${how}: ${flag} names no folder holding maildparse.h")
      endif()
      math(EXPR includes "${includes} + 1")
    elseif(flag MATCHES "^-L(.*)$")
      if(NOT EXISTS "${CMAKE_MATCH_1}/libmaildparse.so")
        message(FATAL_ERROR "${how}: ${flag} names no folder holding libmaildparse.so")
      endif()
      math(EXPR libraries "${libraries} + 1")
    endif()
  endforeach()
  if(NOT includes EQUAL 1 OR NOT libraries EQUAL 1)
    message(FATAL_ERROR "${how}: expected one -I and one -L, got: ${flags}")
  endif()
  message(STATUS "${how}: ${flags}")
endfunction()

foreach(pkg_config IN LISTS PKG_CONFIGS)
  get_filename_component(name ${pkg_config} NAME)
  set(host_bin ${WORK_DIR}/host-${name}/bin)
  file(MAKE_DIRECTORY ${host_bin})
  # The sysroot as such a wrapper spells it by default: from its own folder, through "..".
  file(WRITE ${host_bin}/pkg-config "#!/bin/sh
PKG_CONFIG_LIBDIR=\${PKG_CONFIG_LIBDIR:-${host_bin}/../../sysroot/${pc_dir_in_sysroot}} \\
PKG_CONFIG_SYSROOT_DIR=\${PKG_CONFIG_SYSROOT_DIR:-${host_bin}/../../sysroot} \\
exec ${pkg_config} \"\$@\"
")
  file(CHMOD ${host_bin}/pkg-config PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  # The wrapper's own spelling of the sysroot against a plain folder of the
  # .pc, and the other way round: a prefix taken from the .pc's folder then
  # no longer starts with the sysroot, which is prefixed a second time.
  foreach(spelling "both plain" "sysroot through .." ".pc folder through ..")
    unset(ENV{PKG_CONFIG_SYSROOT_DIR})
    unset(ENV{PKG_CONFIG_LIBDIR})
    if(spelling STREQUAL "both plain")
      set(ENV{PKG_CONFIG_SYSROOT_DIR} ${sysroot})
      set(ENV{PKG_CONFIG_LIBDIR} ${sysroot}/${pc_dir_in_sysroot})
    elseif(spelling STREQUAL "sysroot through ..")
      set(ENV{PKG_CONFIG_LIBDIR} ${sysroot}/${pc_dir_in_sysroot})
    else()
      set(ENV{PKG_CONFIG_SYSROOT_DIR} ${sysroot})
    endif()
    unset(ENV{PKG_CONFIG_PATH})
    execute_process(COMMAND ${host_bin}/pkg-config --cflags --libs maildparse
      OUTPUT_VARIABLE flags ERROR_VARIABLE err RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(rc)
      message(FATAL_ERROR "${name}, ${spelling}: maildparse not found\n${err}")
    endif()
    check_flags("${flags}" "${name}, ${spelling}")
  endforeach()
endforeach()
