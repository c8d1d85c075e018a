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

# The footprint table's row of TARGET (docs/integrating.md): its figures, digits ungrouped, one a line.
footprint_row() { # footprint_row TARGET
  grep -E "^\| $1 \|" "$root/docs/integrating.md" | head -n 1 | tr -d ' ' | tr '|' '\n' | sed -n '4,$p' | grep .
}

# Whether MEASURED is within 2% of the README's STATED figure.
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

# The installed sizes on one target: library, its text, command, check.
footprint_of() { # footprint_of DIR TOOL_PREFIX [CMAKE_OPTIONS...]
  local dir=$1 tools=$2 component library
  shift 2
  # The build type that the README's install and firmware commands use; the stand-in is the platform here.
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INSTALL_PREFIX=/usr -DMAILDPARSE_TESTS=OFF \
    -DMAILDPARSE_PLATFORM_CHECK=ON -DMAILDPARSE_STANDIN_ON_TARGET=ON -DMAILDPARSE_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" --parallel "$jobs" >/dev/null
  rm -rf "$dir/image"
  for component in runtime command check; do
    DESTDIR=$dir/image cmake --install "$dir" --strip --component "$component" >/dev/null
  done
  library=$(find "$dir/image" -name libmaildparse.so.1) # lib, or the build machine's multiarch folder
  echo "$(stat -L -c %s "$library") $("${tools}size" "$library" | awk 'NR == 2 { print $1 }')" \
    "$(stat -c %s "$dir/image/usr/bin/maildparse") $(stat -c %s "$dir/image/usr/bin/maildparse-platform-check")"
}

# Whether the measured figures of NAME are within the budget and within 2% of its README row.
footprint_holds() { # footprint_holds NAME STRIPPED TEXT COMMAND CHECK
  local name=$1 budget stated i failed=0
  shift
  local measured=("$@")
  mapfile -t budget < <(footprint_row budget)
  if [ "${measured[0]}" -gt "${budget[0]}" ] || [ "${measured[1]}" -gt "${budget[1]}" ]; then
    echo "libmaildparse.so.1 on $name is over the budget of ${budget[0]} bytes stripped and ${budget[1]} of text"
    failed=1
  fi
  mapfile -t stated < <(footprint_row "$name")
  [ "${#stated[@]}" -eq 4 ] || { echo "docs/integrating.md's footprint table has no row of four figures for $name"; return 1; }
  for i in 0 1 2 3; do
    within_tolerance "${measured[$i]}" "${stated[$i]}" ||
      { echo "docs/integrating.md says ${stated[$i]} where $name measures ${measured[$i]}"; failed=1; }
  done
  return "$failed"
}

leg_footprint() { # every installed file's size on each target and C library, held to the budget and to docs/integrating.md
  local budget failed=0 target
  mapfile -t budget < <(footprint_row budget)
  [ "${#budget[@]}" -eq 2 ] || { echo "docs/integrating.md's footprint table has no budget row"; return 1; }
  "$root/cmake/toolchains/build-uclibc.sh" x86_64 >/dev/null
  printf '%-24s %10s %8s %12s %12s %14s   budget: %d stripped, %d text\n' target library text command check \
    "tuning saves" "${budget[@]}"
  for target in x86-64:glibc:: mips-linux-gnu:glibc:mips-linux-gnu:mips-linux-gnu- \
    arm-linux-gnueabihf:glibc:arm-linux-gnueabihf:arm-linux-gnueabihf- x86_64-linux-musl:musl:x86_64-linux-musl: \
    mips-linux-musl:musl:mips-linux-musl:mips-linux-gnu- arm-linux-musleabihf:musl:arm-linux-musleabihf:arm-linux-gnueabihf- \
    x86_64-linux-uclibc:uclibc:x86_64-linux-uclibc:; do
    local name libc triple tools toolchain=() measured untuned
    IFS=: read -r name libc triple tools <<<"$target"
    [ -n "$triple" ] && toolchain=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$triple.cmake")
    read -r -a measured < <(footprint_of "build-footprint-$name" "$tools" "${toolchain[@]}")
    untuned=$(library_text "build-footprint-$name-untuned" "${tools}size" "${toolchain[@]}" \
      -DCMAKE_CXX_FLAGS=-DMAILDPARSE_NO_SIZE_TUNING)
    printf '%-24s %10s %8s %12s %12s %14s\n' "$name" "${measured[@]}" "$((untuned - measured[1]))"
    footprint_holds "$name" "${measured[@]}" || failed=1
  done
  # The tuning is for compilers that inline small helpers at -Os; clang is one.
  local with without
  with=$(CXX=clang++ library_text build-footprint-clang size)
  without=$(CXX=clang++ library_text build-footprint-clang-untuned size -DCMAKE_CXX_FLAGS=-DMAILDPARSE_NO_SIZE_TUNING)
  echo "clang++, x86-64: the size tuning saves $((without - with)) bytes of text ($with with it, $without without)"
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
