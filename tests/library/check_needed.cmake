# SPDX-License-Identifier: MIT
# Checks that a program's NEEDED list holds only what NEEDED_ALLOWED (a
# regular expression every entry must match) allows: no C++ runtime.
# Arguments: PROGRAM, READELF, NEEDED_ALLOWED.
execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "readelf failed on ${PROGRAM}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
foreach(entry IN LISTS needed)
  if(NOT entry MATCHES "${NEEDED_ALLOWED}")
    message(FATAL_ERROR "${PROGRAM} needs ${entry}, which the target may not have")
  endif()
endforeach()
message(STATUS "needed: ${needed}")
