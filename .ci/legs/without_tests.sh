# SPDX-License-Identifier: MIT
# the library and the command where GoogleTest and Python are missing
# minutes: 1

needs() {
  :
}

leg() {
  cmake -S "$root" -B build-no-tests -DMAILDPARSE_TESTS=OFF -DMAILDPARSE_WERROR=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON
  cmake --build build-no-tests --parallel "$jobs"
  build-no-tests/maildparse parse "$root/examples/overview.txt" >/dev/null
  section "CTest's BUILD_TESTING=OFF alone asks for no GoogleTest"
  cmake -S "$root" -B build-no-testing -DBUILD_TESTING=OFF -DMAILDPARSE_WERROR=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  cmake --build build-no-testing --parallel "$jobs"
  build-no-testing/maildparse parse "$root/examples/overview.txt" >/dev/null
}
