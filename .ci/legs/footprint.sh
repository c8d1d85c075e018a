# SPDX-License-Identifier: MIT
# every installed file's size on each target and C library, held to the budget and to docs/figures/footprint.tsv
# minutes: 2

needs() {
  echo clang++ clang
  echo /usr/src/uClibc-ng-1.0.35.tar.xz uclibc-source
  echo flock util-linux
  echo xz xz-utils
  echo mips-linux-gnu-g++ g++-mips-linux-gnu
  echo mipsel-linux-gnu-g++ g++-mipsel-linux-gnu
  echo arm-linux-gnueabihf-g++ g++-arm-linux-gnueabihf
  echo /usr/lib/x86_64-linux-musl/musl-gcc.specs musl-dev
  echo arch armhf
  echo arch mipsel
  echo /usr/lib/arm-linux-musleabihf/musl-gcc.specs musl-dev:armhf
  echo /usr/lib/mipsel-linux-musl/musl-gcc.specs musl-dev:mipsel
  echo dpkg-source dpkg-dev
  echo prepare musl_for_mips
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

leg() {
  local failed=0 committed=$root/docs/figures/footprint.tsv
  "$root/cmake/toolchains/build-uclibc.sh" x86_64 >/dev/null
  bash "$root/docs/figures/footprint.sh" measure "$logs/footprint.tsv"
  cat "$logs/footprint.tsv"
  footprint_holds "$logs/footprint.tsv" "$committed" ||
    { echo "run docs/figures/footprint.sh update and commit what it writes"; failed=1; }
  bash "$root/docs/figures/footprint.sh" shown || failed=1
  # What the size tuning (src/size_tuning.h) saves, on the build machine's compilers; clang inlines small helpers at -Os.
  local compiler with without
  for compiler in g++ clang++; do
    with=$(CXX=$compiler library_text "build-footprint-$compiler" size)
    without=$(CXX=$compiler library_text "build-footprint-$compiler-untuned" size -DCMAKE_CXX_FLAGS=-DMAILDPARSE_NO_SIZE_TUNING)
    echo "$compiler, x86-64: the size tuning saves $((without - with)) bytes of text ($with with it, $without without)"
  done
  return "$failed"
}
