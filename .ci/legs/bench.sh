# SPDX-License-Identifier: MIT
# the benchmarks and the command against jq, recorded, not judged: the machine is shared
# minutes: 1

needs() {
  echo /usr/include/benchmark/benchmark.h libbenchmark-dev
  echo jq jq
  echo python3 python3
}

leg() {
  local tree=$root/ci-trees/bench
  fresh_tree "$tree"
  readme "$tree" 'cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DMAILDPARSE_BENCH=ON -DMAILDPARSE_TESTS=OFF'
  readme "$tree" 'cmake --build build-bench --parallel'
  "$tree/build-bench/bench/maildparse_bench_plain" --benchmark_min_time=0.01 | sed -n '/^platform/,$p'
  "$tree/build-bench/bench/maildparse_bench" --benchmark_min_time=0.01 | sed -n '/^platform/,$p'
  (cd "$tree" && bash bench/paired_medians.sh build-bench/bench/maildparse_bench_plain 1) | tee "$tree/medians"
  grep -q 'parse/sequence *median' "$tree/medians"
  # The command against jq on a small capture, in three pairs: recorded with
  # the results, not judged, as the machine runs other legs beside it.
  bash "$tree/bench/command_throughput.sh" "$tree/build-bench/maildparse" 20 3 | tee "$tree/throughput"
  grep -E 'times as fast|^machine:' "$tree/throughput" > "$logs/bench.figures"
  grep -q 'times as fast' "$logs/bench.figures"
}
