# SPDX-License-Identifier: MIT
# The launcher's tests: starting the daemon, interposed and in a sandbox.
# Included by tests/CMakeLists.txt: CMAKE_CURRENT_SOURCE_DIR is tests/.
# Interposes fork, waitpid, execl and pidfile_read, so it stays apart.
add_executable(start_tests launcher/start_test.cpp)
target_link_libraries(start_tests PRIVATE maildparse GTest::gtest_main ${CMAKE_DL_LIBS})
target_compile_options(start_tests PRIVATE ${MAILDPARSE_WARNINGS} -Wno-sign-conversion -Wno-conversion)
set_target_properties(start_tests PROPERTIES ENABLE_EXPORTS ON)
if(MAILDPARSE_COVERAGE)
  target_compile_definitions(start_tests PRIVATE MAILDPARSE_COVERAGE)
endif()
gtest_discover_tests(start_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS launcher)

# The launcher on real processes, in private mount and pid namespaces, with
# a test daemon in place of /sbin/maild. Needs root; skipped without it.
if(NOT CMAKE_CROSSCOMPILING AND TARGET maildparse_tool)
  add_executable(sandbox_maild launcher/sandbox_daemon.c)
  set_target_properties(sandbox_maild PROPERTIES OUTPUT_NAME maild
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/sandbox)
  target_compile_options(sandbox_maild PRIVATE ${MAILDPARSE_C_WARNINGS})
  add_executable(sandbox_tests launcher/sandbox_test.cpp)
  target_link_libraries(sandbox_tests PRIVATE maildparse GTest::gtest)
  target_compile_options(sandbox_tests PRIVATE ${MAILDPARSE_WARNINGS})
  add_test(NAME launcher_sandbox
    COMMAND sandbox_tests $<TARGET_FILE:sandbox_maild> $<TARGET_FILE:maildparse_tool>)
  set_tests_properties(launcher_sandbox PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
