# SPDX-License-Identifier: MIT
# Checks the shared object's interface: the SONAME, exactly the expected
# exported symbols, the NEEDED list, the platform operations reached through
# the dynamic symbol table, and that every imported symbol is in the
# allowlist. The last two prove that no C++ runtime is needed.
# Arguments: LIBRARY, NM, READELF, EXPORTS (;-list), PLATFORM (;-list),
# NEEDED_ALLOWED (a regular expression every NEEDED entry must match),
# IMPORTS (the allowlist file: one symbol a line, # starts a comment),
# CHECK_IMPORTS (false: the allowlist is not applied).
function(fail message)
  message(FATAL_ERROR "${message}")
endfunction()

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE defined RESULT_VARIABLE rc)
if(rc)
  fail("nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${defined}")
set(exported "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *[TtWwDdBbRrVviu] ([^ @]+)")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT exported)
set(expected ${EXPORTS})
list(SORT expected)
if(NOT exported STREQUAL expected)
  fail("exported symbols are '${exported}', expected '${expected}'")
endif()

execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY} OUTPUT_VARIABLE undefined)
foreach(symbol IN LISTS PLATFORM)
  if(NOT undefined MATCHES " ${symbol}(@|\n)")
    fail("${symbol} is not reached through the dynamic symbol table")
  endif()
endforeach()

if(NOT DEFINED CHECK_IMPORTS)
  set(CHECK_IMPORTS ON)
endif()
file(STRINGS ${IMPORTS} allowlist REGEX "^[^#]")
string(REGEX MATCHALL "[^\n]+" lines "${undefined}")
set(imported "")
foreach(line IN LISTS lines)
  # Weak references (w, v) come from the start-up files and may stay unresolved.
  if(NOT line MATCHES "^ *U ([^ @]+)")
    continue()
  endif()
  set(symbol ${CMAKE_MATCH_1})
  # Instrumentation that a sanitizer or coverage build adds.
  if(symbol MATCHES "^__(asan|ubsan|tsan|lsan|msan|sanitizer|gcov|llvm_gcov|llvm_gcda)_")
    continue()
  endif()
  list(FIND allowlist ${symbol} index)
  if(index EQUAL -1 AND CHECK_IMPORTS)
    fail("${LIBRARY} imports ${symbol}, which is not in ${IMPORTS}")
  endif()
  list(APPEND imported ${symbol})
endforeach()

execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "Library soname: \\[libmaildparse\\.so\\.1\\]")
  fail("SONAME is not libmaildparse.so.1")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
foreach(entry IN LISTS needed)
  if(NOT entry MATCHES "${NEEDED_ALLOWED}")
    fail("unexpected dependency ${entry}")
  endif()
endforeach()
message(STATUS "exports: ${exported}")
message(STATUS "needed: ${needed}")
if(NOT CHECK_IMPORTS)
  message(STATUS "imports (not checked against the allowlist): ${imported}")
else()
  message(STATUS "imports: ${imported}")
endif()
