# SPDX-License-Identifier: MIT
# Runs the platform check with a platform library put in front of the
# stand-in (LD_PRELOAD), and holds its verdict: with FAILED given (a
# property's key, as --list names it), the check must exit 1 and say that
# property failed (with MEANING, that its meaning
# line says so; with SAID, that the lines of its failure hold that text);
# without it, it must pass. Either way it must decide every
# property, print one FAILED line for each that it counts, and leave nothing
# in its TMPDIR, WORK.
# A cross build's check runs under its EMULATOR (qemu-user), which hands the
# guest its environment.
#   cmake -DCHECK=PROGRAM -DPLATFORM=LIBRARY -DWORK=DIR [-DFAILED=KEY [-DMEANING=TEXT] [-DSAID=TEXT]]
#         [-DARGUMENTS=ARG;...] [-DEMULATOR=COMMAND;...] -P platform_deviation.cmake
set(environment "LD_PRELOAD=${PLATFORM}" "TMPDIR=${WORK}")
# gcc's AddressSanitizer wants its runtime first among the loaded libraries;
# and the check's own handler is to say where a crash wrote or read.
set(asan_options "verify_asan_link_order=0:handle_segv=0:handle_sigbus=0")
if(DEFINED ENV{ASAN_OPTIONS})
  list(APPEND environment "ASAN_OPTIONS=$ENV{ASAN_OPTIONS}:${asan_options}")
else()
  list(APPEND environment "ASAN_OPTIONS=${asan_options}")
endif()
set(runner ${CMAKE_COMMAND} -E env)
if(EMULATOR)
  set(runner ${EMULATOR})
  foreach(variable IN LISTS environment)
    list(APPEND runner -E "${variable}")
  endforeach()
  set(environment "")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND ${runner} ${environment} ${CHECK} ${ARGUMENTS}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("${output}")
if(NOT output MATCHES "\n([0-9]+) passed, ([0-9]+) failed(, ([0-9]+) not judged)?\n$")
  message(FATAL_ERROR "the check did not decide every property (status ${status}): ${errors}")
endif()
set(counted ${CMAKE_MATCH_2})
string(REGEX MATCHALL "(^|\n)FAILED: " failed_lines "${output}")
list(LENGTH failed_lines lines)
if(NOT lines EQUAL counted)
  message(FATAL_ERROR "the check counted ${counted} failed but printed ${lines} FAILED lines")
endif()
file(GLOB leftovers "${WORK}/*")
if(leftovers)
  message(FATAL_ERROR "the check left files behind: ${leftovers}")
endif()
if(DEFINED FAILED)
  execute_process(COMMAND ${EMULATOR} ${CHECK} --list RESULT_VARIABLE listed OUTPUT_VARIABLE listing)
  string(REGEX MATCH "(^|\n)${FAILED}\t([^\n]*)" found "${listing}")
  if(NOT listed EQUAL 0 OR NOT found)
    message(FATAL_ERROR "the check's --list (status ${listed}) names no property '${FAILED}'")
  endif()
  set(property "${CMAKE_MATCH_2}")
  string(FIND "\n${output}" "\nFAILED: ${property}: " at)
  if(NOT status EQUAL 1 OR at EQUAL -1)
    message(FATAL_ERROR "the check (status ${status}) did not fail '${property}'")
  endif()
  string(SUBSTRING "${output}" ${at} -1 rest)
  string(FIND "${rest}" "\nFAILED: " next)
  if(SAID)
    string(FIND "${rest}" "${SAID}" told)
    if(told EQUAL -1 OR (NOT next EQUAL -1 AND told GREATER next))
      message(FATAL_ERROR "the failure of '${property}' does not say '${SAID}'")
    endif()
  endif()
  if(MEANING)
    string(FIND "${rest}" "\n  meaning: ${MEANING}\n" said)
    string(FIND "${rest}" "\nFAILED: " next)
    if(said EQUAL -1 OR (NOT next EQUAL -1 AND said GREATER next))
      message(FATAL_ERROR "the FAILED line of '${property}' is not followed by 'meaning: ${MEANING}'")
    endif()
  endif()
elseif(NOT status EQUAL 0)
  message(FATAL_ERROR "the check failed (status ${status}) a platform that only makes a choice left to it")
endif()
