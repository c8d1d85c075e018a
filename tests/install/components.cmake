# SPDX-License-Identifier: MIT
# Installs each component of a build on its own and holds it to what it is
# for: the image's components (runtime, command, check) hold only what the
# device runs, development what consumers build against, docs the manuals;
# no file is in two components, and each holds what it must.
# Arguments: BUILD_DIR, WORK_DIR.
cmake_minimum_required(VERSION 3.20)
set(allowed_runtime "^lib[^/]*(/[^/]+)?/lib(maildparse|firmware_standin)\\.so\\.[0-9.]+$" "^share/doc/maildparse/LICENSE$")
set(required_runtime "/libmaildparse\\.so\\.1$" "^share/doc/maildparse/LICENSE$")
set(allowed_development "^include/maildparse\\.h$" "^lib[^/]*(/[^/]+)?/libmaildparse\\.so$"
  "^lib[^/]*(/[^/]+)?/pkgconfig/maildparse\\.pc$" "^lib[^/]*(/[^/]+)?/cmake/maildparse/maildparse[A-Za-z-]*\\.cmake$"
  "^share/maildparse/maildparse\\.schema\\.json$")
set(required_development "^include/maildparse\\.h$" "/libmaildparse\\.so$" "/pkgconfig/maildparse\\.pc$"
  "/cmake/maildparse/maildparseConfig\\.cmake$")
set(allowed_command "^bin/maildparse$")
set(allowed_check "^bin/maildparse-platform-check$")
set(allowed_docs "^share/man/man1/maildparse(-platform-check)?\\.1$" "^share/bash-completion/completions/maildparse$")

file(REMOVE_RECURSE ${WORK_DIR})
set(owner_of_files "")
foreach(component runtime development command check docs)
  set(root ${WORK_DIR}/${component})
  set(ENV{DESTDIR} ${root})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr --component ${component}
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(rc)
    message(FATAL_ERROR "installing the ${component} component failed: ${err}")
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${root}/usr ${root}/usr/*)
  set(unfit ${files})
  foreach(pattern IN LISTS allowed_${component})
    list(FILTER unfit EXCLUDE REGEX "${pattern}")
  endforeach()
  if(unfit)
    message(FATAL_ERROR "the ${component} component holds ${unfit}, which it is not for")
  endif()
  foreach(file IN LISTS files)
    if(file IN_LIST owner_of_files)
      message(FATAL_ERROR "${file} is in two components")
    endif()
  endforeach()
  list(APPEND owner_of_files ${files})
  foreach(pattern IN LISTS required_${component})
    set(matching ${files})
    list(FILTER matching INCLUDE REGEX "${pattern}")
    if(NOT matching)
      message(FATAL_ERROR "the ${component} component lacks a file matching ${pattern}: it holds ${files}")
    endif()
  endforeach()
  message(STATUS "${component}: ${files}")
endforeach()
