# SPDX-License-Identifier: MIT
# the benchmarks, recorded; and the command against jq, held to its figure and budget
# minutes: 1

needs() {
  echo /usr/include/benchmark/benchmark.h libbenchmark-dev
  echo jq jq
  echo python3 python3
}

leg() {
  local tree=$root/ci-trees/bench
  fresh_tree "$tree"
  guide_run "$tree" docs/testing.md bench-build
  "$tree/build-bench/bench/maildparse_bench_plain" --benchmark_min_time=0.01 | sed -n '/^platform/,$p'
  "$tree/build-bench/bench/maildparse_bench" --benchmark_min_time=0.01 | sed -n '/^platform/,$p'
  (cd "$tree" && bash bench/paired_medians.sh build-bench/bench/maildparse_bench_plain 1) | tee "$tree/medians"
  grep -q 'parse/sequence *median' "$tree/medians"
  # The command against jq, run in turn: the one timing held, as the
  # machine's load slows both sides of a pair alike.
  bash "$root/docs/figures/throughput.sh" holds "$tree/build-bench/maildparse" 2>&1 | tee "$logs/bench.figures"
  bash "$root/docs/figures/throughput.sh" shown
}
