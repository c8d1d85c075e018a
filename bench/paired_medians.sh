#!/bin/bash
# SPDX-License-Identifier: MIT
# The median of each paired ratio over several runs of one benchmark
# binary, pinned to one core: a single run on a shared machine drifts by
# more than the differences worth measuring.
#
#   bench/paired_medians.sh BINARY [RUNS [CPU]]
set -euo pipefail
binary=$1 runs=${2:-7} cpu=${3:-0}
for _ in $(seq "$runs"); do
  taskset -c "$cpu" "$binary" --benchmark_min_time=0.5 --benchmark_filter='Paired|Scaling' 2>/dev/null |
    sed -n '/^paired runs/,$p' | grep -v '^paired runs'
done | python3 -c '
import collections, statistics, sys
runs = collections.defaultdict(list)
for line in sys.stdin:
    fields = line.split()
    if len(fields) >= 2:
        runs[" ".join(fields[:-1])].append(float(fields[-1]))
for name in sorted(runs):
    values = sorted(runs[name])
    print("%-50s median %.3f  (%.3f to %.3f)" % (name, statistics.median(values), values[0], values[-1]))'
