#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times `maildparse parse -z --json` on a generated capture against `jq -c .`
# on the command's own output, in PAIRS pairs run one after the other, so
# that a drift in the machine's speed touches both sides of a pair; reports
# each side's median, the median ratio of the pairs with its range (of wall
# time, and of CPU time, which a loaded machine touches far less), `cat` of
# the capture as the floor, and the machine's load while it ran.
# Usage: bench/command_throughput.sh MAILDPARSE [MEBIBYTES [PAIRS]]
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:?usage: bench/command_throughput.sh MAILDPARSE [MEBIBYTES [PAIRS]]}
mebibytes=${2:-200}
pairs=${3:-9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/make_capture.py "$work/capture.bin" "$mebibytes"
"$tool" parse -z --json --quiet "$work/capture.bin" > "$work/capture.jsonl" || case $? in 1 | 3) ;; *) false ;; esac # 1: a reply not understood, 3: an error reply

seconds() { # seconds COMMAND...: one run's wall time and CPU time (user and system)
  local TIMEFORMAT='%R %U %S' times
  times=$({ time "$@" > /dev/null 2>&1 || case $? in 1 | 3) ;; *) false ;; esac; } 2>&1) # 1: a reply not understood, 3: an error reply
  awk '{ printf "%.4f %.4f\n", $1, $2 + $3 }' <<<"$times"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

seconds cat "$work/capture.bin" > /dev/null # the capture into the page cache
load_before=$(cut -d' ' -f1 /proc/loadavg)
: > "$work/pairs"
for ((pair = 0; pair < pairs; ++pair)); do
  tool_s=$(seconds "$tool" parse -z --json --quiet "$work/capture.bin")
  jq_s=$(seconds jq -c . "$work/capture.jsonl")
  echo "$tool_s $jq_s" >> "$work/pairs" # tool wall, tool CPU, jq wall, jq CPU
done
cat_s=$(for ((run = 0; run < 3; ++run)); do seconds cat "$work/capture.bin" | cut -d' ' -f1; done | median)
load_after=$(cut -d' ' -f1 /proc/loadavg)

input=$(stat -c %s "$work/capture.bin")
output=$(stat -c %s "$work/capture.jsonl")
replies=$(tr -cd '\0' < "$work/capture.bin" | wc -c)
tool_median=$(cut -d' ' -f1 "$work/pairs" | median)
jq_median=$(cut -d' ' -f3 "$work/pairs" | median)
awk '{ print $3 / $1 }' "$work/pairs" | sort -g > "$work/ratios"
ratio=$(median < "$work/ratios")
awk '{ print $4 / $2 }' "$work/pairs" | sort -g > "$work/cpu_ratios"
cpu_ratio=$(median < "$work/cpu_ratios")
awk -v in_b="$input" -v out_b="$output" -v n="$replies" -v c="$cat_s" -v t="$tool_median" -v j="$jq_median" \
  -v r="$ratio" -v lo="$(head -1 "$work/ratios")" -v hi="$(tail -1 "$work/ratios")" -v p="$pairs" \
  -v cr="$cpu_ratio" -v clo="$(head -1 "$work/cpu_ratios")" -v chi="$(tail -1 "$work/cpu_ratios")" \
  -v l1="$load_before" -v l2="$load_after" -v cores="$(nproc)" 'BEGIN {
  printf "capture: %d replies, %.1f MiB in, %.1f MiB of JSON Lines out\n", n, in_b / 1048576, out_b / 1048576
  printf "cat:                    %7.3f s  %8.1f MiB/s\n", c, in_b / 1048576 / c
  printf "maildparse -z --json:   %7.3f s  %8.1f MiB/s of input (median of %d)\n", t, in_b / 1048576 / t, p
  printf "jq -c . on its output:  %7.3f s  %8.1f MiB/s of JSON (median of %d)\n", j, out_b / 1048576 / j, p
  printf "maildparse against jq:  %.1f times as fast, the median of %d pairs (%.1f to %.1f)\n", r, p, lo, hi
  printf "in CPU time:            %.1f times as fast, the median of %d pairs (%.1f to %.1f)\n", cr, p, clo, chi
  printf "machine: %d cores, load average %s before and %s after\n", cores, l1, l2
}'
