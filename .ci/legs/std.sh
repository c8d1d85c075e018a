# SPDX-License-Identifier: MIT
# the library, the command and the platform check at C++11 on C headers only, under each g++ and clang listed
# minutes: 3

needs() {
  echo python3 python3
  echo g++-11 g++-11
  echo clang++ clang
  echo clang++-13 clang-13
  echo clang++-16 clang-16
  echo clang++-19 clang-19
  echo clang++-22 clang-22
}

leg() {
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
    python3 "$root/tests/command/cli_test.py" "$dir/maildparse" "$root/examples"
  done
}
