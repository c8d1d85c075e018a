# SPDX-License-Identifier: MIT
# the unit tests, the launcher tests and the corpus replay under valgrind
# minutes: 2

needs() {
  testing_needs
  echo valgrind valgrind
}

leg() {
  local dir=build-valgrind
  cmake -S "$root" -B "$dir" -DMAILDPARSE_WERROR=ON
  cmake --build "$dir" --parallel "$jobs" --target unit_tests start_tests corpus_replay
  for test in "$dir/tests/unit_tests" "$dir/tests/start_tests"; do
    valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
      "$test" --gtest_brief=1
  done
  valgrind -q --error-exitcode=1 --leak-check=full "$dir/fuzz/corpus_replay" fuzz/corpus/overview fuzz/corpus/body
}
