# SPDX-License-Identifier: MIT
# Runs the platform check with a platform library put in front of the
# stand-in (LD_PRELOAD), and holds its verdict: with FAILED given, the check
# must exit non-zero and say that property failed; without it, it must pass.
# It must decide every property in either case: its last line is the count.
#   cmake -DCHECK=PROGRAM -DPLATFORM=LIBRARY [-DFAILED=PROPERTY] -P platform_deviation.cmake
set(environment "LD_PRELOAD=${PLATFORM}")
# gcc's AddressSanitizer wants its runtime first among the loaded libraries.
if(DEFINED ENV{ASAN_OPTIONS})
  list(APPEND environment "ASAN_OPTIONS=$ENV{ASAN_OPTIONS}:verify_asan_link_order=0")
else()
  list(APPEND environment "ASAN_OPTIONS=verify_asan_link_order=0")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${CHECK}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("${output}")
if(NOT output MATCHES "\n[0-9]+ passed, [0-9]+ failed\n$")
  message(FATAL_ERROR "the check did not decide every property (status ${status}): ${errors}")
endif()
if(DEFINED FAILED)
  string(FIND "\n${output}" "\nFAILED: ${FAILED}: " at)
  if(status EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "the check (status ${status}) did not fail '${FAILED}'")
  endif()
elseif(NOT status EQUAL 0)
  message(FATAL_ERROR "the check failed (status ${status}) a platform that only makes a choice left to it")
endif()
