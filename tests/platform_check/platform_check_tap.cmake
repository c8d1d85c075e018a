# SPDX-License-Identifier: MIT
# The platform check's --tap, read by prove: against the build's platform
# it passes; against PLATFORM, which appends at the head, prove fails the
# test point of append-at-end, and only that one. Debian 12's prove
# (Test::Harness 3.44) knows TAP up to version 13, so the stream is handed
# to it without its first line, which must say version 14; what follows is
# the same in both versions.
#   cmake -DCHECK=PROGRAM -DPLATFORM=LIBRARY -DPROVE=PROGRAM -DWORK=DIR [-DEMULATOR=...] -P platform_check_tap.cmake
file(MAKE_DIRECTORY "${WORK}")
set(keys "--only=dstrdup-copies,append-at-end,split-long")
# gcc's AddressSanitizer wants its runtime first among the loaded libraries.
set(asan_options "verify_asan_link_order=0")
if(DEFINED ENV{ASAN_OPTIONS})
  set(asan_options "$ENV{ASAN_OPTIONS}:${asan_options}")
endif()
foreach(platform standin broken)
  set(runner ${CMAKE_COMMAND} -E env "TMPDIR=${WORK}" "ASAN_OPTIONS=${asan_options}")
  if(platform STREQUAL "broken")
    list(APPEND runner "LD_PRELOAD=${PLATFORM}")
  endif()
  if(EMULATOR)
    set(runner ${EMULATOR})
    if(platform STREQUAL "broken")
      list(APPEND runner -E "LD_PRELOAD=${PLATFORM}")
    endif()
  endif()
  execute_process(COMMAND ${runner} ${CHECK} --tap ${keys} RESULT_VARIABLE status OUTPUT_VARIABLE tap)
  if(NOT tap MATCHES "^TAP version 14\n1\\.\\.4\n")
    message(FATAL_ERROR "the ${platform} run (status ${status}) does not begin as TAP version 14 with a plan of 4:\n${tap}")
  endif()
  string(REGEX REPLACE "^TAP version 14\n" "" stream "${tap}")
  file(WRITE "${WORK}/${platform}.tap" "${stream}")
  execute_process(COMMAND ${PROVE} --verbose --exec cat "${WORK}/${platform}.tap"
    RESULT_VARIABLE proved OUTPUT_VARIABLE read ERROR_VARIABLE read)
  message("${read}")
  if(read MATCHES "Parse errors")
    message(FATAL_ERROR "prove could not parse the ${platform} run")
  endif()
  if(platform STREQUAL "standin" AND NOT proved EQUAL 0)
    message(FATAL_ERROR "prove failed the run against the build's platform (status ${proved})")
  endif()
  if(platform STREQUAL "broken")
    string(REGEX MATCH "\nnot ok ([0-9]+) - append-at-end: " point "\n${stream}")
    set(number "${CMAKE_MATCH_1}")
    if(proved EQUAL 0 OR NOT point OR NOT read MATCHES "Failed test: +${number}\n")
      message(FATAL_ERROR "prove (status ${proved}) did not fail append-at-end alone, test point ${number}")
    endif()
  endif()
endforeach()
