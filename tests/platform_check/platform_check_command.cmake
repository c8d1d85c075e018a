# SPDX-License-Identifier: MIT
# The platform check as a command: its manual renders without a warning and
# names every option that --help lists; an unknown argument is refused with
# the usage and status 2, and so is an option without its value or with a
# size it cannot read; output that cannot be written, of --help and of a
# run, gives status 2 and says so on standard error.
# A cross build's check runs under EMULATOR.
#   cmake -DCHECK=PROGRAM -DMANUAL=PAGE -DPOINTER_SIZE=BYTES [-DEMULATOR=qemu-...] [-DGROFF=groff]
#         -P platform_check_command.cmake
execute_process(COMMAND ${EMULATOR} ${CHECK} --help RESULT_VARIABLE status OUTPUT_VARIABLE usage)
if(NOT status EQUAL 0 OR NOT usage MATCHES "^usage: maildparse-platform-check")
  message(FATAL_ERROR "--help gave status ${status}: ${usage}")
endif()
string(REGEX MATCHALL "--[a-z-]+" options "${usage}")
list(REMOVE_DUPLICATES options)
if(GROFF)
  execute_process(COMMAND ${GROFF} -man -ww -Tutf8 ${MANUAL} RESULT_VARIABLE status OUTPUT_VARIABLE page
    ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR warnings)
    message(FATAL_ERROR "the manual does not render cleanly (status ${status}): ${warnings}")
  endif()
  string(ASCII 8 backspace)
  string(REGEX REPLACE ".${backspace}" "" page "${page}") # the terminal's bold
  foreach(option IN LISTS options)
    string(FIND "${page}" "${option}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the manual does not name ${option}")
    endif()
  endforeach()
endif()
foreach(arguments "--frobnicate" "--seed" "--timeout;0" "--release-bound=lots" "--release-bound=8T" "--release-bound= 8M")
  execute_process(COMMAND ${EMULATOR} ${CHECK} ${arguments} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 2 OR NOT err MATCHES "maildparse-platform-check: .*\nusage: ")
    message(FATAL_ERROR "'${arguments}' gave status ${status}, not 2 with the usage: ${err}")
  endif()
endforeach()
# Sizes are read as the command reads --max-size: K, M and G in either case,
# from 1 to 512M on every target, the largest written with each unit. A
# usage error that names the later option shows the size was taken.
foreach(option --release-bound --max-memory)
  set(sizes 4M 4096K 8M 8m 512M 512m 524288K 536870912)
  if(option STREQUAL "--release-bound")
    list(APPEND sizes 1 1048576 512K 512k)
  endif()
  foreach(size IN LISTS sizes)
    execute_process(COMMAND ${EMULATOR} ${CHECK} ${option} ${size} --timeout 0 RESULT_VARIABLE status
      ERROR_VARIABLE err)
    if(NOT status EQUAL 2 OR NOT err MATCHES "^maildparse-platform-check: --timeout takes")
      message(FATAL_ERROR "${option} ${size} was not taken (status ${status}): ${err}")
    endif()
  endforeach()
  # One past the largest at each unit, and values that overflow once their
  # unit is applied, are refused with the words the command gives.
  foreach(size 0 513M 513m 1G 1g 524289K 536870913 18014398509481984K 17592186044416M 17179869184G)
    execute_process(COMMAND ${EMULATOR} ${CHECK} ${option} ${size} RESULT_VARIABLE status ERROR_VARIABLE err)
    if(NOT status EQUAL 2 OR NOT err MATCHES "^maildparse-platform-check: ${option} takes a size in bytes, or with K, M or G in either case, from 1 to 512M, not '${size}'\n")
      message(FATAL_ERROR "${option} ${size} gave status ${status}, not 2 with the sizes' message: ${err}")
    endif()
  endforeach()
endforeach()
# Below 4M the check cannot judge a property: it says so, and does not start.
foreach(size 1 1048576 512K 4095K)
  execute_process(COMMAND ${EMULATOR} ${CHECK} --max-memory ${size} RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 2 OR NOT err MATCHES "^maildparse-platform-check: --max-memory takes 4M at least, [^\n]*; not '${size}'\n")
    message(FATAL_ERROR "--max-memory ${size} gave status ${status}, not 2 with the least it takes: ${err}")
  endif()
endforeach()
if(EXISTS /dev/full)
  # Output that cannot be written: status 2, and a word on standard error.
  foreach(arguments "--version" "--help" "--list" "--seed;1")
    execute_process(COMMAND ${EMULATOR} ${CHECK} ${arguments} OUTPUT_FILE /dev/full RESULT_VARIABLE status
      ERROR_VARIABLE err)
    if(NOT status EQUAL 2 OR NOT err MATCHES "^maildparse-platform-check: cannot write to standard output")
      message(FATAL_ERROR "'${arguments}' into a full device gave status ${status}, not 2 with a message: ${err}")
    endif()
  endforeach()
endif()
# --only takes keys that --list names; a near miss is answered with the key.
execute_process(COMMAND ${EMULATOR} ${CHECK} --only split-pieces,split-pices RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 2 OR NOT err MATCHES "names no property 'split-pices'; did you mean 'split-pieces'\\?")
  message(FATAL_ERROR "--only with an unknown key gave status ${status}: ${err}")
endif()
execute_process(COMMAND ${EMULATOR} ${CHECK} --only free-accepts-empty --only=pid-zero
  RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "\n2 passed, 0 failed\n$")
  message(FATAL_ERROR "--only of two keys gave status ${status}:\n${out}")
endif()
# An interrupt stops the check: the summary so far, status 130, and its folder gone.
find_program(SH sh)
if(SH AND NOT EMULATOR)
  set(work "${CMAKE_CURRENT_BINARY_DIR}/check-interrupt")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  execute_process(COMMAND ${SH} -c "TMPDIR='${work}' '${CHECK}' & sleep 1; kill -INT $!; wait $!"
    RESULT_VARIABLE status OUTPUT_VARIABLE out)
  file(GLOB left "${work}/*")
  if(NOT status EQUAL 130 OR NOT out MATCHES "\ninterrupted: [0-9]+ of [0-9]+ properties judged\n[0-9]+ passed, 0 failed(, [0-9]+ not judged)?\n$" OR left)
    message(FATAL_ERROR "an interrupted check gave status ${status}, left '${left}':\n${out}")
  endif()
endif()
message(STATUS "options in the usage and the manual: ${options}")
