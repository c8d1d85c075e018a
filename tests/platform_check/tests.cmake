# SPDX-License-Identifier: MIT
# The platform check's tests: against the stand-in and against every test platform.
# Included by tests/CMakeLists.txt: CMAKE_CURRENT_SOURCE_DIR is tests/.
# The platform check against the stand-in: every property holds, and every
# one is judged, but where a sanitizer keeps memory from being run out.
add_test(NAME platform_check COMMAND maildparse_platform_check)
set(maildparse_judged "")
if(maildparse_sanitized)
  set(maildparse_judged "(, [0-9]+ not judged)?")
endif()
set_tests_properties(platform_check PROPERTIES
  PASS_REGULAR_EXPRESSION "^([^\n]*\n)*[0-9]+ passed, 0 failed${maildparse_judged}\n$")
# It runs on targets whose stack is a few KiB, its threads' too. x86-64
# Linux moves the stack's top down by up to 8 KiB at random, inside the
# limit, so the check runs with that randomization off (setarch -R), where
# the tool is there: 16 KiB is then what the check itself gets.
find_program(MAILDPARSE_SETARCH setarch)
if(NOT CMAKE_CROSSCOMPILING AND NOT maildparse_sanitized)
  set(maildparse_fixed_stack_top "")
  if(MAILDPARSE_SETARCH)
    set(maildparse_fixed_stack_top ${MAILDPARSE_SETARCH} -R)
  endif()
  add_test(NAME platform_check_small_stack COMMAND ${maildparse_fixed_stack_top} sh -c "ulimit -s 16 && exec \"$0\""
    $<TARGET_FILE:maildparse_platform_check>)
  set_tests_properties(platform_check_small_stack PROPERTIES
    PASS_REGULAR_EXPRESSION "^([^\n]*\n)*[0-9]+ passed, 0 failed\n$")
endif()
find_program(MAILDPARSE_GROFF groff)
add_test(NAME platform_check_as_a_command COMMAND ${CMAKE_COMMAND}
  -DCHECK=$<TARGET_FILE:maildparse_platform_check> "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
  -DMANUAL=${PROJECT_SOURCE_DIR}/tools/maildparse-platform-check.1
  -DGROFF=${MAILDPARSE_GROFF} -P ${CMAKE_CURRENT_SOURCE_DIR}/platform_check/platform_check_command.cmake)

# The platform check against test platforms: each is the sound platform of
# tests/firmware/ with one file on top. A file of platform_check/faults/
# breaks one property that the library relies on, and its first comment is
# its row: "fails:" the key of the property that the check must fail, as its
# --list gives it; "meaning:" what its meaning line must say; "says:" a text
# that its lines of failure hold; "arguments:" the check's; "skipped on:
# big-endian". A file of platform_check/choices/ makes a choice left to the
# platform, on which the check must pass (and give what "says:" holds). The
# platform is put in front of the stand-in with LD_PRELOAD; a cross build's
# check runs under its emulator.
file(GLOB maildparse_faults CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/platform_check/faults/*.c)
file(GLOB maildparse_choices CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/platform_check/choices/*.c)
# What the check's resident-set properties say when a sanitizer's quarantine
# keeps them from measuring.
set(maildparse_unmeasured "not measured under AddressSanitizer")
# And what the properties of memory run out on purpose say there.
set(maildparse_not_run_out "memory is not run out on purpose under AddressSanitizer")
function(maildparse_platform_variant name)
  add_library(fwutils_${name} SHARED firmware/fwutils.c firmware/fwutils_lists.c ${ARGN})
  target_include_directories(fwutils_${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform ${CMAKE_CURRENT_SOURCE_DIR}/firmware)
  target_compile_options(fwutils_${name} PRIVATE ${MAILDPARSE_C_WARNINGS})
endfunction()
# The row of a test platform's FILE, as row_fails, row_meaning, row_says,
# row_arguments and row_skipped_on.
function(maildparse_platform_row file)
  foreach(field fails meaning says arguments skipped_on)
    set(row_${field} "" PARENT_SCOPE)
  endforeach()
  file(STRINGS ${file} lines REGEX "^ [*] (fails|meaning|says|arguments|skipped on): ")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^ [*] ([a-z ]+): (.*)$" field "${line}")
    string(REPLACE " " "_" field "${CMAKE_MATCH_1}")
    set(row_${field} "${CMAKE_MATCH_2}" PARENT_SCOPE)
  endforeach()
endfunction()
# platform_check_TEST: the check against the test platform fwutils_PLATFORM.
function(maildparse_platform_test test platform)
  add_test(NAME platform_check_${test} COMMAND ${CMAKE_COMMAND}
    -DCHECK=$<TARGET_FILE:maildparse_platform_check> -DPLATFORM=$<TARGET_FILE:fwutils_${platform}>
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/check-${test} ${ARGN} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/platform_check/platform_deviation.cmake)
  # A choice's check runs every property to its end.
  set(timeout 120)
  if(test MATCHES "^accepts_")
    set(timeout 300)
  endif()
  set_tests_properties(platform_check_${test} PROPERTIES TIMEOUT ${timeout})
endfunction()
foreach(fault IN LISTS maildparse_faults)
  get_filename_component(name ${fault} NAME_WE)
  maildparse_platform_row(${fault})
  if(NOT row_fails)
    message(FATAL_ERROR "${fault} names no property that it fails (a \" * fails: KEY\" line)")
  endif()
  if(row_skipped_on STREQUAL "big-endian" AND CMAKE_C_BYTE_ORDER STREQUAL "BIG_ENDIAN")
    continue()
  endif()
  # A sanitizer's own handler may take the crash whose place "says:" names,
  # and the meaning that follows from the place.
  if(maildparse_sanitized AND row_says)
    set(row_says "")
    set(row_meaning "")
  endif()
  # A thread property goes on until its threads have met often enough, so
  # a race is met on every run; under an emulator, whose threads are slower
  # to start, a run that does not meet it may be tried again.
  set(tries 1)
  if(row_fails MATCHES "^threads-" AND CMAKE_CROSSCOMPILING)
    set(tries 3)
  endif()
  maildparse_platform_variant(${name} ${fault})
  set(verdict "-DFAILED=${row_fails}" "-DMEANING=${row_meaning}" "-DSAID=${row_says}")
  maildparse_platform_test(refuses_${name} ${name} ${verdict} -DTRIES=${tries} "-DARGUMENTS=${row_arguments}")
  # And with every core busy, as on a loaded device: the verdict must not change.
  if(row_fails MATCHES "^threads-" AND NOT CMAKE_CROSSCOMPILING)
    maildparse_platform_test(refuses_${name}_cores_busy ${name} ${verdict} -DTRIES=1 -DCORES_BUSY=ON "-DARGUMENTS=--only=${row_fails}")
    set_tests_properties(platform_check_refuses_${name}_cores_busy PROPERTIES RUN_SERIAL ON)
  endif()
  if(row_fails MATCHES "^(release-reuses|lists-release|dmalloc-millions)$")
    set_tests_properties(platform_check_refuses_${name} PROPERTIES
      SKIP_REGULAR_EXPRESSION "${maildparse_unmeasured}")
  elseif(row_fails MATCHES "-fails?$")
    set_tests_properties(platform_check_refuses_${name} PROPERTIES
      SKIP_REGULAR_EXPRESSION "${maildparse_not_run_out}")
  endif()
endforeach()
# The sound platform is a choice too: it drops empty pieces.
maildparse_platform_variant(drop_empty)
maildparse_platform_test(accepts_drop_empty drop_empty)
foreach(choice IN LISTS maildparse_choices)
  get_filename_component(name ${choice} NAME_WE)
  maildparse_platform_row(${choice})
  maildparse_platform_variant(${name} ${choice})
  maildparse_platform_test(accepts_${name} ${name} "-DSAID=${row_says}" "-DARGUMENTS=${row_arguments}")
endforeach()
# Its TAP, as prove reads it.
find_program(MAILDPARSE_PROVE prove)
if(MAILDPARSE_PROVE)
  add_test(NAME platform_check_tap_for_prove COMMAND ${CMAKE_COMMAND}
    -DCHECK=$<TARGET_FILE:maildparse_platform_check> -DPLATFORM=$<TARGET_FILE:fwutils_break_append>
    -DPROVE=${MAILDPARSE_PROVE} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/check-tap
    "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -P ${CMAKE_CURRENT_SOURCE_DIR}/platform_check/platform_check_tap.cmake)
endif()
if(NOT CMAKE_CROSSCOMPILING)
  # The same seed gives the same run, word for word.
  add_test(NAME platform_check_repeats_its_seed COMMAND ${CMAKE_COMMAND}
    -DCHECK=$<TARGET_FILE:maildparse_platform_check> -DPLATFORM=$<TARGET_FILE:fwutils_break_cut_large_copies>
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/check-seed -P ${CMAKE_CURRENT_SOURCE_DIR}/platform_check/platform_seed.cmake)
endif()
