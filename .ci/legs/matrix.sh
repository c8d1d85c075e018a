# SPDX-License-Identifier: MIT
# both compilers in every build type, with the benchmarks, by the workflow presets gcc-debug to clang-minsizerel
# variants: gcc:Debug gcc:Release gcc:RelWithDebInfo gcc:MinSizeRel clang:Debug clang:Release clang:RelWithDebInfo clang:MinSizeRel
# minutes: 6

needs() { # needs [VARIANT...]
  testing_needs
  echo /usr/include/benchmark/benchmark.h libbenchmark-dev
  [ "${1:-}" != clang ] || echo clang++ clang
}

leg() { # leg gcc|clang BUILD_TYPE
  cmake --workflow --preset "$1-${2,,}"
}
