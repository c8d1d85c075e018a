# SPDX-License-Identifier: MIT
# the library's ABI against abi/libmaildparse.abi: a deliberate change updates it in the same commit
# minutes: 1

needs() {
  echo abidiff abigail-tools
}

leg() {
  cmake -S "$root" -B build-abi -DMAILDPARSE_TESTS=OFF -DMAILDPARSE_WERROR=ON
  cmake --build build-abi --parallel "$jobs" --target maildparse
  abidiff --headers-dir2 include abi/libmaildparse.abi build-abi/libmaildparse.so.1
  echo "no ABI change"
}
