# SPDX-License-Identifier: MIT
# clang-tidy (.clang-tidy), cppcheck and g++ -fanalyzer: any finding fails
# minutes: 2

needs() {
  echo run-clang-tidy clang-tidy
  echo cppcheck cppcheck
  echo clang++ clang
}

leg() {
  local dir=build-analysis
  cmake -S "$root" -B "$dir" -DMAILDPARSE_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
  section "clang-tidy"
  run-clang-tidy -p "$dir" -quiet -j "$jobs" "$root/(src|tools/explain|tools/maildparse|platform)/[^/]*\.cpp\$"
  section "cppcheck"
  # cppcheck reads no C library's headers: it is told the macro that this
  # build's glibc defines, else the header's guard against a consumer of
  # another C library ends each file's analysis at its #error.
  cppcheck --project="$dir/compile_commands.json" --enable=warning,portability,performance \
    -D__GLIBC__=2 --inline-suppr --error-exitcode=1 --quiet
  section "g++ -fanalyzer"
  CC=gcc CXX=g++ cmake -S "$root" -B "$dir-gcc" -DMAILDPARSE_TESTS=OFF -DMAILDPARSE_WERROR=ON \
    -DCMAKE_CXX_FLAGS=-fanalyzer
  cmake --build "$dir-gcc" --parallel "$jobs"
  echo "no finding"
}
