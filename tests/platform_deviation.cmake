# SPDX-License-Identifier: MIT
# Runs the platform check with a platform library put in front of the
# stand-in (LD_PRELOAD), and holds its verdict: with FAILED given, the check
# must exit 1 and say that property failed (with MEANING, that its meaning
# line says so); without it, it must pass. Either way it must decide every
# property, print one FAILED line for each that it counts, and leave nothing
# in its TMPDIR, WORK.
#   cmake -DCHECK=PROGRAM -DPLATFORM=LIBRARY -DWORK=DIR [-DFAILED=PROPERTY [-DMEANING=TEXT]]
#         [-DARGUMENTS=ARG;...] -P platform_deviation.cmake
set(environment "LD_PRELOAD=${PLATFORM}" "TMPDIR=${WORK}")
# gcc's AddressSanitizer wants its runtime first among the loaded libraries.
if(DEFINED ENV{ASAN_OPTIONS})
  list(APPEND environment "ASAN_OPTIONS=$ENV{ASAN_OPTIONS}:verify_asan_link_order=0")
else()
  list(APPEND environment "ASAN_OPTIONS=verify_asan_link_order=0")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${CHECK} ${ARGUMENTS}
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
  string(FIND "\n${output}" "\nFAILED: ${FAILED}: " at)
  if(NOT status EQUAL 1 OR at EQUAL -1)
    message(FATAL_ERROR "the check (status ${status}) did not fail '${FAILED}'")
  endif()
  if(MEANING)
    string(SUBSTRING "${output}" ${at} -1 rest)
    string(FIND "${rest}" "\n  meaning: ${MEANING}\n" said)
    string(FIND "${rest}" "\nFAILED: " next)
    if(said EQUAL -1 OR (NOT next EQUAL -1 AND said GREATER next))
      message(FATAL_ERROR "the FAILED line of '${FAILED}' is not followed by 'meaning: ${MEANING}'")
    endif()
  endif()
elseif(NOT status EQUAL 0)
  message(FATAL_ERROR "the check failed (status ${status}) a platform that only makes a choice left to it")
endif()
