# SPDX-License-Identifier: MIT
# The command's tests: its parts, its interface, the command-line tests and the documented examples.
# Included by tests/CMakeLists.txt: CMAKE_CURRENT_SOURCE_DIR is tests/.
# Parts of the command at the sizes of a 32-bit target.
if(TARGET maildparse_tool)
  add_executable(command_parts_tests command/command_parts_test.cpp ${PROJECT_SOURCE_DIR}/tools/maildparse/input.cpp
    ${PROJECT_SOURCE_DIR}/tools/maildparse/writer.cpp ${PROJECT_SOURCE_DIR}/tools/maildparse/escaping.cpp
    ${PROJECT_SOURCE_DIR}/tools/maildparse/messages.cpp ${PROJECT_SOURCE_DIR}/tools/maildparse/status.cpp)
  target_include_directories(command_parts_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools/maildparse
    ${PROJECT_SOURCE_DIR}/tools/common ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(command_parts_tests PRIVATE GTest::gtest_main)
  target_compile_options(command_parts_tests PRIVATE ${MAILDPARSE_WARNINGS} -Wno-sign-conversion -Wno-conversion)
  gtest_discover_tests(command_parts_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS command)
endif()


if(TARGET maildparse_tool)
  maildparse_needed_test(tool_interface maildparse_tool "libc\\.so|libmaildparse\\.so|libfirmware_standin\\.so")
endif()


find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND AND NOT CMAKE_CROSSCOMPILING AND TARGET maildparse_tool)
  # The explanation is held to the library on this build's platform and,
  # where it can be put in front with LD_PRELOAD, on one that drops empty pieces.
  set(maildparse_dropping_platform "")
  if(TARGET fwutils_drop_empty)
    set(maildparse_dropping_platform $<TARGET_FILE:fwutils_drop_empty>)
  endif()
  add_test(NAME command_line COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/command/cli_test.py
    $<TARGET_FILE:maildparse_tool> ${PROJECT_SOURCE_DIR}/examples ${maildparse_dropping_platform})
  # The outputs that docs/command.md shows, and the manual's examples, as the command writes them now.
  add_test(NAME documented_examples COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/command/docs_examples.py
    $<TARGET_FILE:maildparse_tool> ${PROJECT_SOURCE_DIR})
  if(maildparse_sanitized)
    # A sanitizer's runtime needs more stack than the command's 32 KiB.
    set_tests_properties(command_line PROPERTIES ENVIRONMENT MAILDPARSE_TEST_STACK_KIB=0)
  endif()
endif()
