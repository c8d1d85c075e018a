# SPDX-License-Identifier: MIT
# The testing guide against CI's legs.
# Included by tests/CMakeLists.txt: CMAKE_CURRENT_SOURCE_DIR is tests/.
if(MAILDPARSE_BASH AND EXISTS ${PROJECT_SOURCE_DIR}/.ci/run)
  add_test(NAME documented_legs COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DBASH=${MAILDPARSE_BASH} -P ${CMAKE_CURRENT_SOURCE_DIR}/ci/documented_legs.cmake)
endif()
