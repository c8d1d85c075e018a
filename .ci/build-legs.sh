# SPDX-License-Identifier: MIT
# The legs that build and test with each compiler, build type, sanitizer,
# linker and language level, and under qemu for the cross targets.
# Sourced by .ci/run, which sets root, jobs, logs and section.

leg_matrix() { # leg_matrix gcc|clang BUILD_TYPE
  local cc=gcc cxx=g++
  [ "$1" = clang ] && cc=clang cxx=clang++
  CC=$cc CXX=$cxx configure_build_test "build-$1-$2" -DCMAKE_BUILD_TYPE="$2" -DMAILDPARSE_BENCH=ON
}

leg_asan() { # leg_asan gcc|clang: the standard flags, through the four variables
  local cc=gcc cxx=g++ flags="-fsanitize=address,undefined"
  [ "$1" = clang ] && cc=clang cxx=clang++
  [ "$1" = gcc ] && flags="$flags -fno-sanitize-recover=all -fno-omit-frame-pointer"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    CC=$cc CXX=$cxx configure_build_test "build-asan-$1" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags"
}

leg_without_tests() { # the library and tool where GoogleTest and Python are missing
  cmake -S "$root" -B build-no-tests -DMAILDPARSE_TESTS=OFF -DMAILDPARSE_WERROR=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON
  cmake --build build-no-tests --parallel "$jobs"
  build-no-tests/maildparse parse "$root/examples/overview.txt" >/dev/null
  section "CTest's BUILD_TESTING=OFF alone asks for no GoogleTest"
  cmake -S "$root" -B build-no-testing -DBUILD_TESTING=OFF -DMAILDPARSE_WERROR=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  cmake --build build-no-testing --parallel "$jobs"
  build-no-testing/maildparse parse "$root/examples/overview.txt" >/dev/null
}

leg_valgrind() {
  local dir=build-valgrind
  cmake -S "$root" -B "$dir" -DMAILDPARSE_WERROR=ON
  cmake --build "$dir" --parallel "$jobs" --target unit_tests start_tests corpus_replay
  for test in "$dir/tests/unit_tests" "$dir/tests/start_tests"; do
    valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
      "$test" --gtest_brief=1
  done
  valgrind -q --error-exitcode=1 --leak-check=full "$dir/fuzz/corpus_replay" fuzz/corpus/overview fuzz/corpus/body
}

leg_abi() { # a deliberate change updates abi/libmaildparse.abi in the same commit (README)
  cmake -S "$root" -B build-abi -DMAILDPARSE_TESTS=OFF -DMAILDPARSE_WERROR=ON
  cmake --build build-abi --parallel "$jobs" --target maildparse
  abidiff --headers-dir2 include abi/libmaildparse.abi build-abi/libmaildparse.so.1
  echo "no ABI change"
}

leg_analysis() { # clang-tidy (.clang-tidy), cppcheck and g++ -fanalyzer; any finding fails
  local dir=build-analysis
  cmake -S "$root" -B "$dir" -DMAILDPARSE_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
  section "clang-tidy"
  run-clang-tidy -p "$dir" -quiet -j "$jobs" "$root/(src|tools/explain|tools/maildparse|platform)/[^/]*\.cpp\$"
  section "cppcheck"
  # cppcheck reads no C library's headers: it is told the macro that this
  # build's glibc defines, else the header's guard against a consumer of
  # another C library ends each file's analysis at its #error.
  cppcheck --project="$dir/compile_commands.json" --enable=warning,portability,performance \
    -D__GLIBC__=2 --inline-suppr --error-exitcode=1 --quiet
  section "g++ -fanalyzer"
  CC=gcc CXX=g++ cmake -S "$root" -B "$dir-gcc" -DMAILDPARSE_TESTS=OFF -DMAILDPARSE_WERROR=ON \
    -DCMAKE_CXX_FLAGS=-fanalyzer
  cmake --build "$dir-gcc" --parallel "$jobs"
  echo "no finding"
}

leg_std() { # the library, the command and the platform check at C++11 on C headers only
  local pair
  for pair in gcc:g++ clang:clang++ gcc-11:g++-11 clang-13:clang++-13 clang-16:clang++-16 clang-19:clang++-19 \
    clang-22:clang++-22; do
    local cc=${pair%%:*} cxx=${pair#*:} dir=build-std-${pair%%:*} flags="-pedantic-errors -nostdinc++"
    section "$cxx -std=c++11 $flags -Werror"
    # clang's driver also sees the flags when it links, where -nostdinc++ has nothing to do.
    [[ $cc == clang* ]] && flags="$flags -Wno-unused-command-line-argument"
    CC=$cc CXX=$cxx cmake -S "$root" -B "$dir" -DMAILDPARSE_TESTS=OFF -DMAILDPARSE_PLATFORM_CHECK=ON \
      -DMAILDPARSE_WERROR=ON -DCMAKE_CXX_STANDARD=11 -DCMAKE_CXX_FLAGS="$flags"
    cmake --build "$dir" --parallel "$jobs"
    for target in maildparse maildparse_explain maildparse_tool; do
      grep -q -- '-std=c++11' "$dir/CMakeFiles/$target.dir/flags.make" ||
        { echo "$target is not built as C++11"; return 1; }
    done
    "$dir/maildparse-platform-check" | tail -n 1
    python3 "$root/tests/cli_test.py" "$dir/maildparse" "$root/examples"
  done
}

leg_linkers() { # the library, the command and the platform check linked by gold and by lld
  local ld
  for ld in gold lld; do
    local dir=build-ld-$ld
    section "linked by $ld"
    cmake -S "$root" -B "$dir" -DMAILDPARSE_TESTS=OFF -DMAILDPARSE_PLATFORM_CHECK=ON -DMAILDPARSE_WERROR=ON \
      -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=$ld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=$ld
    cmake --build "$dir" --parallel "$jobs"
    # gold leaves a note of its version in a program, lld a comment.
    local marks
    marks=$(readelf -n "$dir/maildparse"; readelf -p .comment "$dir/maildparse")
    grep -qi "$ld" <<<"$marks" || { echo "$ld did not link the command"; return 1; }
    "$dir/maildparse-platform-check" | tail -n 1
    python3 "$root/tests/cli_test.py" "$dir/maildparse" "$root/examples"
  done
}

leg_alignment() { # every test for 32-bit ARM under qemu, trapping on a misaligned access
  local flags="-fsanitize=alignment -fsanitize-undefined-trap-on-error"
  cmake -S "$root" -B build-alignment-arm -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/arm-linux-gnueabihf.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAILDPARSE_WERROR=ON -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags"
  cmake --build build-alignment-arm --parallel "$jobs"
  ctest --test-dir build-alignment-arm --output-on-failure -j "$jobs"
}

leg_tsan() {
  local tsan="-fsanitize=thread -fno-omit-frame-pointer"
  cmake -S "$root" -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAILDPARSE_WERROR=ON \
    -DCMAKE_C_FLAGS="$tsan" -DCMAKE_CXX_FLAGS="$tsan" \
    -DCMAKE_EXE_LINKER_FLAGS="$tsan" -DCMAKE_SHARED_LINKER_FLAGS="$tsan"
  cmake --build build-tsan --parallel "$jobs" --target unit_tests
  TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/unit_tests --gtest_brief=1
}

leg_cross() { # leg_cross mips|arm: the README's preset lines; every test under qemu-user; the check's cost
  readme "$root" "cmake --preset $1 && cmake --build --preset $1 --parallel && ctest --preset $1"
  local triple=mips-linux-gnu
  [ "$1" = arm ] && triple=arm-linux-gnueabihf
  check_cost_holds "$triple, glibc" "qemu-$1" -L "/usr/$triple" "build-$1/maildparse-platform-check"
}

leg_coverage() { # every source file of the library: all of its lines and 95% of its branches
  cmake -S "$root" -B build-cov -DCMAKE_BUILD_TYPE=Debug -DMAILDPARSE_COVERAGE=ON -DMAILDPARSE_WERROR=ON
  cmake --build build-cov --parallel "$jobs"
  find build-cov -name '*.gcda' -delete
  ctest --test-dir build-cov -j "$jobs" --output-on-failure | grep -v "Passed"
  local source report lines branches gated=0
  for source in "$root"/src/*.cpp; do
    source=$(basename "$source")
    report=$(cd build-cov && gcov -b "CMakeFiles/maildparse.dir/src/$source.gcda" 2>/dev/null |
      grep -A4 "src/$source'")
    echo "$report"
    lines=$(sed -n 's/^Lines executed:\([0-9.]*\)%.*/\1/p' <<<"$report")
    branches=$(sed -n 's/^Taken at least once:\([0-9.]*\)%.*/\1/p' <<<"$report")
    [ -n "$lines" ] || { echo "no coverage of $source"; return 1; }
    awk -v l="$lines" -v b="${branches:-100}" -v f="$source" \
      'BEGIN { if (l < 100 || b < 95) { print f ": coverage below 100% of lines or 95% of branches"; exit 1 } }'
    gated=$((gated + 1))
  done
  echo "$gated source files held to the gate"
}
