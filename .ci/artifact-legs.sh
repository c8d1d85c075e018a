# SPDX-License-Identifier: MIT
# The legs that hold what is committed or promised to what the code makes:
# the README's commands, the corpus, the golden outputs, the footprint, and
# bounded runs of the fuzzers and benchmarks.
# Sourced by .ci/run, which sets root, jobs, logs and section.

leg_readme() { # the README's test command, the sandbox test it must run, the check's cost, the quick start
  section "README test command"
  readme_block "$root" test-command
  section "the launcher's sandbox test ran, not skipped"
  ctest --test-dir build -R '^launcher_sandbox$' --output-on-failure | tee "$logs/sandbox.log"
  grep -q 'launcher_sandbox \.*  *Passed' "$logs/sandbox.log" ||
    { echo "launcher_sandbox did not pass here; it must run where CI runs"; return 1; }
  section "the platform check's cost, held to the README"
  check_cost_holds "x86-64, glibc" build/maildparse-platform-check
  section "README quick start: the library and the command, no test"
  local tree=$root/ci-trees/quick-start
  fresh_tree "$tree"
  readme_block "$tree" quick-start
  [ -x "$tree/build/maildparse" ] && [ ! -e "$tree/build/unit_tests" ] ||
    { echo "the quick start must build the command and no test"; return 1; }
}

leg_corpus() { # the seed corpus is what fuzz/make_corpus.sh makes of today's tables and samples
  local tree=$root/ci-trees/corpus
  fresh_tree "$tree"
  cmake -S "$tree" -B "$tree/build" -DMAILDPARSE_WERROR=ON
  cmake --build "$tree/build" --parallel "$jobs" --target unit_tests
  bash "$tree/fuzz/make_corpus.sh" "$tree/build"
  diff -r "$root/fuzz/corpus" "$tree/fuzz/corpus" ||
    { echo "the committed corpus is stale: run fuzz/make_corpus.sh BUILD_DIR and commit fuzz/corpus"; return 1; }
  echo "the committed corpus is what the tables and samples make"
}

leg_golden() { # the committed golden outputs are what the command prints for the samples today
  local tree=$root/ci-trees/golden
  fresh_tree "$tree"
  cmake -S "$tree" -B "$tree/build" -DMAILDPARSE_TESTS=OFF -DMAILDPARSE_WERROR=ON
  cmake --build "$tree/build" --parallel "$jobs" --target maildparse_tool
  bash "$tree/tests/golden/update.sh" "$tree/build"
  diff -r "$root/tests/golden" "$tree/tests/golden" ||
    { echo "the golden outputs are stale: run tests/golden/update.sh BUILD_DIR and commit tests/golden"; return 1; }
  echo "the committed golden outputs are what the command prints"
}

# Whether MEASURED is within 2% of the STATED figure.
within_tolerance() { # within_tolerance MEASURED STATED
  local difference=$(($1 - $2))
  [ "${difference#-}" -le $(($2 / 50)) ]
}

# The library's text when built alone in DIR, with the CMake options given.
library_text() { # library_text DIR SIZE_TOOL [CMAKE_OPTIONS...]
  local dir=$1 size_tool=$2
  shift 2
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=MinSizeRel -DMAILDPARSE_TESTS=OFF -DMAILDPARSE_TOOL=OFF \
    -DMAILDPARSE_STANDIN_ON_TARGET=ON "$@" >/dev/null
  cmake --build "$dir" --parallel "$jobs" --target maildparse >/dev/null
  "$size_tool" "$dir/libmaildparse.so.1" | awk 'NR == 2 { print $1 }'
}

# Each measured row of MEASURED (footprint.sh's data) within the budget
# and within 2% of the committed row of COMMITTED.
footprint_holds() { # footprint_holds MEASURED COMMITTED
  local failed=0 name libc figures stated budget i
  read -r -a budget < <(awk -F'\t' '$1 == "budget" { print $3, $4 }' "$2")
  [ "${#budget[@]}" -eq 2 ] || { echo "$2 has no budget row"; return 1; }
  while IFS=$'\t' read -r name libc figures; do
    [ "$name" != target ] && [ "$name" != budget ] || continue
    read -r -a figures <<<"$figures"
    read -r -a stated < <(awk -F'\t' -v name="$name" '$1 == name { print $3, $4, $5, $6 }' "$2")
    [ "${#stated[@]}" -eq 4 ] || { echo "$2 has no row of four figures for $name"; failed=1; continue; }
    if [ "${figures[0]}" -gt "${budget[0]}" ] || [ "${figures[1]}" -gt "${budget[1]}" ]; then
      echo "libmaildparse.so.1 on $name is over the budget of ${budget[0]} bytes stripped and ${budget[1]} of text"
      failed=1
    fi
    for i in 0 1 2 3; do
      within_tolerance "${figures[$i]}" "${stated[$i]}" ||
        { echo "$2 says ${stated[$i]} where $name measures ${figures[$i]}"; failed=1; }
    done
  done < "$1"
  return "$failed"
}

leg_footprint() { # every installed file's size on each target and C library, held to the budget and to docs/figures/footprint.tsv
  local failed=0 committed=$root/docs/figures/footprint.tsv
  "$root/cmake/toolchains/build-uclibc.sh" x86_64 >/dev/null
  bash "$root/docs/figures/footprint.sh" measure "$logs/footprint.tsv"
  cat "$logs/footprint.tsv"
  footprint_holds "$logs/footprint.tsv" "$committed" ||
    { echo "run docs/figures/footprint.sh update and commit what it writes"; failed=1; }
  diff <(bash "$root/docs/figures/footprint.sh" table "$committed") \
    <(sed -n '/^<!-- figures:footprint -->$/,/^<!-- \/figures -->$/p' "$root/docs/integrating.md" | sed '1d;$d') ||
    { echo "docs/integrating.md does not show docs/figures/footprint.tsv: run docs/figures/footprint.sh update"; failed=1; }
  # What the size tuning (src/size_tuning.h) saves, on the build machine's compilers; clang inlines small helpers at -Os.
  local compiler with without
  for compiler in g++ clang++; do
    with=$(CXX=$compiler library_text "build-footprint-$compiler" size)
    without=$(CXX=$compiler library_text "build-footprint-$compiler-untuned" size -DCMAKE_CXX_FLAGS=-DMAILDPARSE_NO_SIZE_TUNING)
    echo "$compiler, x86-64: the size tuning saves $((without - with)) bytes of text ($with with it, $without without)"
  done
  return "$failed"
}

leg_fuzz() { # the README's build lines, then a bounded run of each target
  local tree=$root/ci-trees/fuzz
  fresh_tree "$tree"
  readme "$tree" 'CC=clang CXX=clang++ cmake -S . -B build-fuzz -DMAILDPARSE_FUZZ=ON -DMAILDPARSE_TESTS=OFF'
  readme "$tree" 'cmake --build build-fuzz --parallel'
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

leg_bench() { # timings are not checked: the machine is shared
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
