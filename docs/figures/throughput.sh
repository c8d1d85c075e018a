#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The command's throughput as one figure that the build machine's speed and
# load do not set: how many times as fast `maildparse parse -z --json` is on
# a generated capture as `jq -c .` on its output, the two run in turn and
# timed in CPU time (bench/command_throughput.sh). Kept in throughput.tsv with its budget,
# shown as the table in docs/performance.md.
#   throughput.sh holds MAILDPARSE  measure it with that command; hold it to the budget and the figure
#   throughput.sh table DATA.tsv    print the table that docs/performance.md shows
#   throughput.sh update            build the Release command under ./build-throughput, measure it
#                                   into throughput.tsv, and rewrite the docs' table
#   throughput.sh shown             whether docs/performance.md shows the table of throughput.tsv
# Run from the source folder; it needs jq and python3.
set -euo pipefail
shopt -s inherit_errexit # a failure inside $(...) stops the script
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
data=$here/throughput.tsv
# How far a ratio may be from the one measured before. In wall time, CI's
# load once moved the median of five pairs from 10.7 to 8.1; in CPU time
# the medians stayed within 10.5 to 11.0 under a load of 17 on 15 cores.
tolerance_percent=30
source "$here/tables.sh"

measure() { # measure MAILDPARSE: the median ratio in CPU time of five pairs on 20 MiB
  local report
  report=$(bash "$root/bench/command_throughput.sh" "$1" 20 5)
  echo "$report" >&2
  sed -n 's/^in CPU time: *\([0-9.]*\) times as fast.*/\1/p' <<<"$report"
}

holds() { # holds MAILDPARSE
  local budget measured now figures
  figures=$(awk -F'\t' 'NR == 2 { print $2, $3 }' "$data")
  read -r budget measured <<<"$figures"
  now=$(measure "$1")
  echo "the command against jq: $now times as fast (at least $budget; throughput.tsv says $measured)"
  awk -v now="$now" -v budget="$budget" 'BEGIN { exit !(now >= budget) }' ||
    { echo "under its budget in throughput.tsv"; return 1; }
  awk -v now="$now" -v was="$measured" -v t="$tolerance_percent" \
    'BEGIN { exit !(now * 100 >= was * (100 - t) && now * 100 <= was * (100 + t)) }' ||
    { echo "more than $tolerance_percent% from throughput.tsv: run docs/figures/throughput.sh update"; return 1; }
}

table() { # table DATA
  awk -F'\t' 'NR == 1 { print "| " $1 " | " $2 " | " $3 " |"; print "|---|---|---|"; next }
    { print "| " $1 " | " $2 " | " $3 " |" }' "$1"
}

update() {
  local dir=$root/build-throughput now
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DMAILDPARSE_TESTS=OFF >/dev/null
  cmake --build "$dir" --parallel >/dev/null
  now=$(measure "$dir/maildparse")
  awk -F'\t' -v OFS='\t' -v now="$now" 'NR == 2 { $3 = now } { print }' "$data" > "$data.new"
  mv "$data.new" "$data"
  table "$data" | replace_table "$root/docs/performance.md" throughput
}

case ${1:-} in
  holds) holds "${2:?throughput.sh holds MAILDPARSE}" ;;
  table) table "${2:?throughput.sh table DATA.tsv}" ;;
  update) update ;;
  shown) table "$data" | table_shown "$root/docs/performance.md" throughput "$0" ;;
  *) sed -n '3,13s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
esac
