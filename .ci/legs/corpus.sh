# SPDX-License-Identifier: MIT
# the seed corpus is what fuzz/make_corpus.sh makes of today's tables and samples
# minutes: 1

needs() {
  testing_needs
}

leg() {
  local tree=$root/ci-trees/corpus
  fresh_tree "$tree"
  cmake -S "$tree" -B "$tree/build" -DMAILDPARSE_WERROR=ON
  cmake --build "$tree/build" --parallel "$jobs" --target unit_tests
  bash "$tree/fuzz/make_corpus.sh" "$tree/build"
  diff -r "$root/fuzz/corpus" "$tree/fuzz/corpus" ||
    { echo "the committed corpus is stale: run fuzz/make_corpus.sh BUILD_DIR and commit fuzz/corpus"; return 1; }
  echo "the committed corpus is what the tables and samples make"
}
