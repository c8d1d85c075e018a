# SPDX-License-Identifier: MIT
# The library's tests: the parsers, the list, the time stamps, the sweeps, threads, the header, the stand-in and the interface.
# Included by tests/CMakeLists.txt: CMAKE_CURRENT_SOURCE_DIR is tests/.
add_executable(unit_tests
  library/support.cpp
  library/sweep.cpp
  library/overview_test.cpp
  library/list_test.cpp
  library/alloc_failure_test.cpp
  library/body_test.cpp
  library/torture_test.cpp
  library/thread_test.cpp
  library/memory_test.cpp
  library/standin_test.cpp
  library/dictionary_test.cpp
  command/comparison_test.cpp)
target_link_libraries(unit_tests PRIVATE maildparse firmware_standin maildparse_explain GTest::gtest_main)
target_include_directories(unit_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_options(unit_tests PRIVATE ${MAILDPARSE_WARNINGS} -Wno-sign-conversion -Wno-conversion)
target_compile_definitions(unit_tests PRIVATE
  MAILDPARSE_CORPUS="${PROJECT_SOURCE_DIR}/fuzz/corpus"
  MAILDPARSE_DICTIONARY="${PROJECT_SOURCE_DIR}/fuzz/maildparse.dict")
target_link_libraries(unit_tests PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
# A parse that loops fails its test instead of holding up the run.
gtest_discover_tests(unit_tests DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES PROPERTIES TIMEOUT 60 LABELS library)


add_executable(c_api_test library/c_api_test.c)
target_link_libraries(c_api_test PRIVATE maildparse)
target_compile_options(c_api_test PRIVATE -std=c99 ${MAILDPARSE_C_WARNINGS})
set_target_properties(c_api_test PROPERTIES C_EXTENSIONS OFF ENABLE_EXPORTS ON)
add_test(NAME c_api COMMAND c_api_test)
# A literal null where the header forbids one warns at compile time.
add_test(NAME header_null_arguments_warn COMMAND ${CMAKE_COMMAND}
  -DCOMPILER=${CMAKE_C_COMPILER} -DINCLUDE=${PROJECT_SOURCE_DIR}/include
  -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/library/null_arguments.c -DEXPECTED=6
  -P ${CMAKE_CURRENT_SOURCE_DIR}/library/count_warnings.cmake)

set(maildparse_built_exports
  maild_parse_overview maild_parse_body maild_overview_find maild_overview_remove
  maild_overview_remove_all maild_free_polled_acc_content maild_start maild_time_to_time_t)
set(maildparse_platform_calls
  slab_dmalloc slab_dstrdup slab_dstrndup slab_cbcontext_free
  stringlist_split stringlist_append_string stringlist_free pidfile_read)
add_test(NAME library_interface COMMAND ${CMAKE_COMMAND}
  -DLIBRARY=$<TARGET_FILE:maildparse>
  -DNM=${CMAKE_NM} -DREADELF=${CMAKE_READELF}
  "-DEXPORTS=${maildparse_built_exports}"
  "-DPLATFORM=${maildparse_platform_calls}"
  "-DNEEDED_ALLOWED=^Shared library: \\[(libc\\.so|libfirmware_standin\\.so|lib(a|ub|t)san\\.so)"
  -DIMPORTS=${CMAKE_CURRENT_SOURCE_DIR}/library/library_imports.txt
  # A coverage build links the profiling runtime, with its own libc calls, into the library.
  -DCHECK_IMPORTS=$<NOT:$<BOOL:${MAILDPARSE_COVERAGE}>>
  -P ${CMAKE_CURRENT_SOURCE_DIR}/library/check_library.cmake)

# The stand-in is linked into C programs too.
maildparse_needed_test(standin_interface firmware_standin "libc\\.so|libpthread\\.so")

# On a 32-bit target the header must refuse a build without 64-bit time,
# saying how to get it: by its type's name in C99, by its message from C11 on.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_test(NAME header_refuses_32bit_time COMMAND ${CMAKE_C_COMPILER} -std=c99 -fsyntax-only
    -I${PROJECT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR}/library/c_api_test.c)
  set_tests_properties(header_refuses_32bit_time PROPERTIES
    PASS_REGULAR_EXPRESSION "maild_needs_64_bit_time_t__build_with_D_TIME_BITS_64")
  add_test(NAME header_refuses_32bit_time_c11 COMMAND ${CMAKE_C_COMPILER} -std=c11 -fsyntax-only
    -I${PROJECT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR}/library/c_api_test.c)
  set_tests_properties(header_refuses_32bit_time_c11 PROPERTIES
    PASS_REGULAR_EXPRESSION "needs a 64-bit time_t: build with -D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64")
endif()
