# SPDX-License-Identifier: MIT
# Compiles SOURCE (C99, syntax only) and expects exactly EXPECTED -Wnonnull
# warnings, one for each call that passes a forbidden null.
# Arguments: COMPILER, INCLUDE, SOURCE, EXPECTED.
execute_process(COMMAND ${COMPILER} -std=c99 -fsyntax-only -Wnonnull -I${INCLUDE} ${SOURCE}
  ERROR_VARIABLE diagnostics OUTPUT_VARIABLE output)
string(REGEX MATCHALL "warning: [^\n]*\\[-Wnonnull\\]" warnings "${diagnostics}")
list(LENGTH warnings count)
if(NOT count EQUAL EXPECTED)
  message(FATAL_ERROR "expected ${EXPECTED} -Wnonnull warnings, got ${count}:\n${diagnostics}")
endif()
message(STATUS "${count} -Wnonnull warnings, as expected")
