# SPDX-License-Identifier: MIT
# The tests of installed and staged trees: the consumers, the .pc through a wrapper's sysroot, the components, the firmware packages.
# Included by tests/CMakeLists.txt: CMAKE_CURRENT_SOURCE_DIR is tests/.
find_program(MAILDPARSE_PKG_CONFIG NAMES pkgconf pkg-config)
if(MAILDPARSE_PKG_CONFIG)
  add_test(NAME installed_consumers COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${PROJECT_BINARY_DIR}
    -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/install/consumer
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/consumer
    -DC_COMPILER=${CMAKE_C_COMPILER}
    "-DC_FLAGS=${CMAKE_C_FLAGS}"
    "-DC_WARNINGS=${MAILDPARSE_C_WARNINGS}"
    -DPKG_CONFIG=${MAILDPARSE_PKG_CONFIG}
    -DTOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/install/consumer/run.cmake)
endif()

# Every pkg-config program there is, each through a firmware build system's
# wrapper: pkgconf and the freedesktop one treat the sysroot apart.
find_program(MAILDPARSE_PKGCONF NAMES pkgconf)
find_program(MAILDPARSE_PKG_CONFIG_ITSELF NAMES pkg-config)
set(maildparse_pkg_configs "")
foreach(program IN ITEMS MAILDPARSE_PKGCONF MAILDPARSE_PKG_CONFIG_ITSELF)
  if(${program})
    list(APPEND maildparse_pkg_configs ${${program}})
  endif()
endforeach()
if(maildparse_pkg_configs)
  add_test(NAME pc_through_sysroot COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${PROJECT_BINARY_DIR}
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/pc-sysroot
    "-DPKG_CONFIGS=${maildparse_pkg_configs}"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/install/pc_sysroot.cmake)
endif()

# Each install component holds what it is for, and the image's nothing else.
add_test(NAME install_components COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
  -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/components -P ${CMAKE_CURRENT_SOURCE_DIR}/install/components.cmake)

# The Buildroot and OpenWrt packages, against a plain platform library,
# each built by the build machine's default compilers, as their own builds.
find_program(MAILDPARSE_MAKE NAMES gmake make)
if(MAILDPARSE_BASH AND MAILDPARSE_MAKE AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME firmware_packages COMMAND ${MAILDPARSE_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/install/firmware_packages.sh
    ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/firmware-packages)
endif()
