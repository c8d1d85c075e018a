# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix, then builds and runs the consumer
# program against it twice: through pkg-config and through find_package.
# Arguments: BUILD_DIR, SOURCE_DIR, WORK_DIR, C_COMPILER, C_FLAGS (the
# build's own, such as sanitizers), C_WARNINGS (;-list), PKG_CONFIG, TOOLCHAIN_FILE (may be
# empty), EMULATOR (;-list, may be empty).
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  message(STATUS "${out}")
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
file(GLOB_RECURSE pc_files ${prefix}/*/maildparse.pc)
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
get_filename_component(lib_dir ${pc_dir} DIRECTORY)

# pkg-config
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
set(ENV{PKG_CONFIG_LIBDIR} ${pc_dir})
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs maildparse OUTPUT_VARIABLE flags RESULT_VARIABLE rc
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(rc)
  message(FATAL_ERROR "pkg-config does not find maildparse")
endif()
separate_arguments(flags UNIX_COMMAND "${C_FLAGS} ${flags}")
run(${C_COMPILER} -std=c99 ${C_WARNINGS} ${SOURCE_DIR}/consumer.c ${flags}
  -Wl,-rpath,${lib_dir} -o ${WORK_DIR}/consumer-pkgconfig)
run(${EMULATOR} ${WORK_DIR}/consumer-pkgconfig)

# find_package
set(toolchain "")
if(TOOLCHAIN_FILE)
  # A cross toolchain searches packages only below its sysroot: name the
  # package's folder directly, as a firmware build names its staging tree.
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} -Dmaildparse_DIR=${lib_dir}/cmake/maildparse)
endif()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/cmake-build -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${C_FLAGS}" ${toolchain})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
run(${EMULATOR} ${WORK_DIR}/cmake-build/consumer)
