# SPDX-License-Identifier: MIT
# every test under AddressSanitizer and UBSan, by the workflow presets asan-gcc and asan-clang
# variants: gcc clang
# minutes: 11

needs() { # needs [VARIANT...]
  testing_needs
  if [ "${1:-}" = clang ]; then
    echo clang++ clang
    echo prepare clang_runtime
  fi
}

leg() { # leg gcc|clang
  cmake --workflow --preset "asan-$1"
}
