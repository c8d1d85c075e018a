#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The platform check's cost on each target that CI runs it on: its budgets
# (time and the largest resident set of a property) and the resident set
# measured, kept in check_cost.tsv and shown as the table in README.md.
#   check_cost.sh run COMMAND...   run the check by COMMAND; print its milliseconds and its peak KiB
#   check_cost.sh holds TARGET COMMAND...
#                                  run it, and hold it to TARGET's budgets and its measured peak
#   check_cost.sh table DATA.tsv   print the table that README.md shows
#   check_cost.sh update           build each target's check under ./build-cost-*, measure it
#                                  into check_cost.tsv, and rewrite README.md's table
#   check_cost.sh shown            whether README.md shows the table of check_cost.tsv
# Run from the source folder; the cross targets need their toolchains and qemu-user.
set -euo pipefail
shopt -s inherit_errexit # a failure inside $(...) stops the script
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
data=$here/check_cost.tsv
source "$here/tables.sh"
# How far a peak may be from the one measured before: a property's largest
# resident set moves by a few pages from run to run.
tolerance_percent=10

# TARGET's toolchain file (empty: the build machine's) and the command that runs its programs.
target_build() { # target_build TARGET
  case $1 in
    "x86-64, glibc") echo "|" ;;
    "mips-linux-gnu, glibc") echo "mips-linux-gnu|qemu-mips -L /usr/mips-linux-gnu" ;;
    "arm-linux-gnueabihf, glibc") echo "arm-linux-gnueabihf|qemu-arm -L /usr/arm-linux-gnueabihf" ;;
    *) echo "no target $1" >&2; return 1 ;;
  esac
}

run() { # run COMMAND...
  local start output peak
  start=$(date +%s%N)
  output=$("$@") || { echo "$output" >&2; echo "the platform check failed: $*" >&2; return 1; }
  peak=$(sed -n 's/^memory: the largest resident set of a property was \([0-9]*\) KiB.*/\1/p' <<<"$output")
  [ -n "$peak" ] || { echo "the platform check did not say its largest resident set" >&2; return 1; }
  echo "$((($(date +%s%N) - start) / 1000000)) $peak"
}

# TARGET's row of the data: its two budgets and its measured peak.
row() { # row TARGET
  awk -F'\t' -v target="$1" '$1 == target { print $3, $4, $5; found = 1 } END { exit !found }' "$data" ||
    { echo "check_cost.tsv has no row for $1" >&2; return 1; }
}

holds() { # holds TARGET COMMAND...
  local target=$1 seconds mib measured took peak failed=0 budgets result
  shift
  budgets=$(row "$target")
  result=$(run "$@")
  read -r seconds mib measured <<<"$budgets"
  read -r took peak <<<"$result"
  echo "$target: the platform check took $((took / 1000)).$((took % 1000 / 100)) s (at most $seconds)," \
    "its largest property $peak KiB (at most $mib MiB; check_cost.tsv says $measured KiB)"
  [ "$took" -le $((seconds * 1000)) ] && [ "$peak" -le $((mib * 1024)) ] ||
    { echo "over its budget in check_cost.tsv"; failed=1; }
  [ $((peak * 100)) -ge $((measured * (100 - tolerance_percent))) ] &&
    [ $((peak * 100)) -le $((measured * (100 + tolerance_percent))) ] ||
    { echo "more than $tolerance_percent% from check_cost.tsv: run docs/figures/check_cost.sh update"; failed=1; }
  return "$failed"
}

# 12345 -> "12,345", as the README groups digits.
group() { sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }

table() { # table DATA
  awk -F'\t' 'NR == 1 { print "| target | CI runs it | time, at most | resident set, at most | resident set, measured |"
      print "|---|---|---|---|---|"; next }
    { printf "| %s | %s | %s s | %s MiB | %s KiB |\n", $1, $2, $3, $4, $5 }' "$1" | group
}

measure() {
  local target toolchain runner dir took peak options build result
  while IFS=$'\t' read -r target _; do
    build=$(target_build "$target")
    IFS='|' read -r toolchain runner <<<"$build"
    dir=$root/build-cost-${toolchain:-native}
    options=()
    [ -z "$toolchain" ] || options=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$toolchain.cmake")
    cmake -S "$root" -B "$dir" -DMAILDPARSE_TESTS=OFF -DMAILDPARSE_PLATFORM_CHECK=ON -DMAILDPARSE_STANDIN_ON_TARGET=ON "${options[@]}" >/dev/null
    cmake --build "$dir" --parallel >/dev/null
    result=$(run $runner "$dir/maildparse-platform-check")
    read -r took peak <<<"$result"
    echo "$target: $took ms, $peak KiB" >&2
    awk -F'\t' -v OFS='\t' -v target="$target" -v peak="$peak" '$1 == target { $5 = peak } { print }' "$data" > "$data.new"
    mv "$data.new" "$data"
  done < <(tail -n +2 "$data")
}


case ${1:-} in
  run) shift; run "$@" ;;
  holds) shift; holds "$@" ;;
  table) table "${2:?check_cost.sh table DATA.tsv}" ;;
  update) measure && table "$data" | replace_table "$root/README.md" check-cost ;;
  shown) table "$data" | table_shown "$root/README.md" check-cost "$0" ;;
  *) sed -n '3,12s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
esac
