# SPDX-License-Identifier: MIT
# The legs that hold what is committed or promised to what the code makes:
# the README's commands, the corpus, the golden outputs, the footprint, and
# bounded runs of the fuzzers and benchmarks.
# Sourced by .ci/run, which sets root, jobs, logs and section.

leg_readme() { # the README's test command, the sandbox test it must run, the quick start
  section "README test command"
  cmake -S . -B build && cmake --build build --parallel && ctest --test-dir build --output-on-failure
  section "the launcher's sandbox test ran, not skipped"
  ctest --test-dir build -R '^launcher_sandbox$' --output-on-failure | tee "$logs/sandbox.log"
  grep -q 'launcher_sandbox \.*  *Passed' "$logs/sandbox.log" ||
    { echo "launcher_sandbox did not pass here; it must run where CI runs"; return 1; }
  section "README quick start"
  cmake -S . -B build && cmake --build build --parallel && ./build/maildparse parse examples/overview.txt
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

leg_footprint() { # the library's size on each target against the README's goal and figures
  local goal stripped_goal text_goal failed=0
  goal=$(sed -n 's/.*Footprint goal: at most \([0-9]*\) KiB stripped and \([0-9]*\) KiB of text.*/\1 \2/p' \
    "$root/README.md")
  read -r stripped_goal text_goal <<<"$goal"
  [ -n "$text_goal" ] || { echo "the README states no footprint goal"; return 1; }
  printf '%-22s %10s %8s   goal: %d stripped, %d text\n' target stripped text \
    $((stripped_goal * 1024)) $((text_goal * 1024))
  for target in x86-64:: mips-linux-gnu:mips-linux-gnu:mips-linux-gnu- \
    arm-linux-gnueabihf:arm-linux-gnueabihf:arm-linux-gnueabihf-; do
    local name triple tools dir toolchain=() stripped text row
    IFS=: read -r name triple tools <<<"$target"
    dir=build-footprint-$name
    [ -n "$triple" ] && toolchain=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$triple.cmake")
    # The build type that the README's install and firmware commands use.
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=MinSizeRel -DMAILDPARSE_TESTS=OFF \
      -DMAILDPARSE_WERROR=ON "${toolchain[@]}" >/dev/null
    cmake --build "$dir" --parallel "$jobs" --target maildparse >/dev/null
    "${tools}strip" -o "$dir/stripped.so" "$dir/libmaildparse.so.1.0.0"
    stripped=$(stat -c %s "$dir/stripped.so")
    text=$("${tools}size" "$dir/stripped.so" | awk 'NR == 2 { print $1 }')
    printf '%-22s %10s %8s\n' "$name" "$stripped" "$text"
    if [ "$stripped" -gt $((stripped_goal * 1024)) ] || [ "$text" -gt $((text_goal * 1024)) ]; then
      echo "libmaildparse.so.1 on $name is over the README's goal"
      failed=1
    fi
    # The README's table states what is measured here, digits grouped by threes.
    row=$(printf '| %s | %s | %s |' "$name" "$(group "$stripped")" "$(group "$text")")
    if ! grep -qxF -- "$row" "$root/README.md"; then
      echo "the README's footprint table does not say: $row"
      failed=1
    fi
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
  # The command's throughput on a small capture: the script works; docs/performance.md has real figures.
  bash "$tree/bench/command_throughput.sh" "$tree/build-bench/maildparse" 20 1 | tee "$tree/throughput"
  grep -q 'times as fast' "$tree/throughput"
}
