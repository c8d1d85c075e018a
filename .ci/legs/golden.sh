# SPDX-License-Identifier: MIT
# the committed golden outputs are what the command prints for the samples today
# minutes: 1

needs() {
  echo python3 python3
  echo groff groff-base
}

leg() {
  local tree=$root/ci-trees/golden
  fresh_tree "$tree"
  cmake -S "$tree" -B "$tree/build" -DMAILDPARSE_TESTS=OFF -DMAILDPARSE_WERROR=ON
  cmake --build "$tree/build" --parallel "$jobs" --target maildparse_tool
  bash "$tree/tests/command/golden/update.sh" "$tree/build"
  diff -r "$root/tests/command/golden" "$tree/tests/command/golden" ||
    { echo "the golden outputs are stale: run tests/command/golden/update.sh BUILD_DIR and commit tests/command/golden"; return 1; }
  echo "the committed golden outputs are what the command prints"
}
