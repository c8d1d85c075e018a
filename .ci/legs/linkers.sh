# SPDX-License-Identifier: MIT
# the library, the command and the platform check linked by gold and by lld
# minutes: 1

needs() {
  echo python3 python3
  echo ld.gold binutils
  echo ld.lld lld
}

leg() {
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
    python3 "$root/tests/command/cli_test.py" "$dir/maildparse" "$root/examples"
  done
}
