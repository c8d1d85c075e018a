# SPDX-License-Identifier: MIT
# The platform check with one seed twice, and with another, against a
# platform whose copies are cut past 1 MiB, which only the seeded sweeps
# meet: the same seed must give the same lines, another seed other bytes.
#   cmake -DCHECK=PROGRAM -DPLATFORM=LIBRARY -DWORK=DIR -P platform_seed.cmake
file(MAKE_DIRECTORY "${WORK}")
foreach(run 4242 4242 4243)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "LD_PRELOAD=${PLATFORM}" "TMPDIR=${WORK}"
    "ASAN_OPTIONS=verify_asan_link_order=0" ${CHECK} --seed ${run} OUTPUT_VARIABLE output)
  if(NOT output MATCHES "\nseed: ${run} " OR NOT output MATCHES "\nFAILED: ")
    message(FATAL_ERROR "the run with seed ${run} did not name its seed or fail:\n${output}")
  endif()
  string(REGEX REPLACE "\nseed: [^\n]*\n" "\n" output "${output}") # the line that names the seed, whole
  # What was measured, not generated: the peak resident set, and the time of a slow property.
  string(REGEX REPLACE "\nmemory: the largest resident set [^\n]*" "" output "${output}")
  string(REGEX REPLACE "\nnote: [a-z0-9-]+: took [^\n]*" "" output "${output}")
  list(APPEND outputs "${output}")
endforeach()
list(GET outputs 0 first)
list(GET outputs 1 again)
list(GET outputs 2 other)
if(NOT first STREQUAL again)
  message(FATAL_ERROR "two runs with seed 4242 differ:\n${first}\n----\n${again}")
endif()
if(first STREQUAL other)
  message(FATAL_ERROR "seeds 4242 and 4243 gave the same run:\n${first}")
endif()
message("${first}")
