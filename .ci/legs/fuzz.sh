# SPDX-License-Identifier: MIT
# the guide's fuzzing build lines, then a bounded run of each target
# minutes: 4

needs() {
  echo clang++ clang
  echo prepare clang_runtime
}

leg() {
  local tree=$root/ci-trees/fuzz
  fresh_tree "$tree"
  guide_run "$tree" docs/testing.md fuzz-build
  local seconds=${FUZZ_SECONDS:-120}
  for parser in overview body; do
    local work status=0
    work=$(mktemp -d)
    cp -r "fuzz/corpus/$parser/." "$work/"
    "$tree/build-fuzz/fuzz/${parser}_fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
      -dict=fuzz/maildparse.dict -print_final_stats=1 -artifact_prefix="$work/" "$work" \
      > "$work.log" 2>&1 || status=$?
    grep -E '^(Done|stat::|==|SUMMARY|fuzz invariant)' "$work.log" || true
    if [ "$status" -ne 0 ]; then
      tail -n 60 "$work.log"
      echo "the $parser fuzzer failed (status $status)"
      return 1
    fi
    echo "$parser corpus after fuzzing: $(ls "$work" | wc -l) inputs"
    rm -rf "$work" "$work.log"
  done
}
