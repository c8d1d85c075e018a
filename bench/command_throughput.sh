#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times `maildparse parse -z --json` on a generated capture against `cat` of
# the same bytes, and `jq -c .` on the command's own output, best of RUNS.
# Usage: bench/command_throughput.sh MAILDPARSE [MEBIBYTES [RUNS]]
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:?usage: bench/command_throughput.sh MAILDPARSE [MEBIBYTES [RUNS]]}
mebibytes=${2:-200}
runs=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/make_capture.py "$work/capture.bin" "$mebibytes"
"$tool" parse -z --json --quiet "$work/capture.bin" > "$work/capture.jsonl" || case $? in 1 | 3) ;; *) false ;; esac # 1: a reply not understood, 3: an error reply

best() { # best COMMAND...: the fastest of the runs, in seconds
  local fastest= run start end seconds
  for ((run = 0; run < runs; ++run)); do
    start=$(date +%s.%N)
    "$@" > /dev/null || case $? in 1 | 3) ;; *) false ;; esac # 1: a reply not understood, 3: an error reply
    end=$(date +%s.%N)
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$fastest" ] || awk -v s="$seconds" -v f="$fastest" 'BEGIN { exit !(s < f) }'; then fastest=$seconds; fi
  done
  echo "$fastest"
}

input=$(stat -c %s "$work/capture.bin")
output=$(stat -c %s "$work/capture.jsonl")
replies=$(tr -cd '\0' < "$work/capture.bin" | wc -c)
cat_s=$(best cat "$work/capture.bin")
tool_s=$(best "$tool" parse -z --json --quiet "$work/capture.bin")
jq_s=$(best jq -c . "$work/capture.jsonl")
awk -v in_b="$input" -v out_b="$output" -v n="$replies" -v c="$cat_s" -v t="$tool_s" -v j="$jq_s" 'BEGIN {
  printf "capture: %d replies, %.1f MiB in, %.1f MiB of JSON Lines out\n", n, in_b / 1048576, out_b / 1048576
  printf "cat:                    %7.3f s  %8.1f MiB/s\n", c, in_b / 1048576 / c
  printf "maildparse -z --json:   %7.3f s  %8.1f MiB/s of input\n", t, in_b / 1048576 / t
  printf "jq -c . on its output:  %7.3f s  %8.1f MiB/s of JSON\n", j, out_b / 1048576 / j
  printf "maildparse against jq:  %.1f times as fast\n", j / t
}'
