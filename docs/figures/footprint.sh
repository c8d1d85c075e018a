#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The footprint figures: measured from MinSizeRel builds of every target, kept
# in footprint.tsv, shown as the table in docs/integrating.md.
#   footprint.sh measure OUT.tsv  build each target under ./build-footprint-*, write its figures
#   footprint.sh table DATA.tsv   print the table that docs/integrating.md shows
#   footprint.sh update           measure into footprint.tsv and rewrite the docs' table
#   footprint.sh shown            whether the docs show the table of footprint.tsv
# Run from the source folder; the cross targets need their toolchains (.ci/run footprint installs them).
set -euo pipefail
shopt -s inherit_errexit # a build that fails inside $(...) stops the measure
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
jobs=${JOBS:-$(nproc)}
source "$here/tables.sh"

# name, C library as shown, toolchain file (empty: the build machine's), binutils prefix.
targets=(
  "x86-64|glibc||"
  "mips-linux-gnu|glibc|mips-linux-gnu|mips-linux-gnu-"
  "arm-linux-gnueabihf|glibc|arm-linux-gnueabihf|arm-linux-gnueabihf-"
  "x86_64-linux-musl|musl|x86_64-linux-musl|"
  "mips-linux-musl|musl|mips-linux-musl|mips-linux-gnu-"
  "mipsel-linux-musl|musl|mipsel-linux-musl|mipsel-linux-gnu-"
  "arm-linux-musleabihf|musl|arm-linux-musleabihf|arm-linux-gnueabihf-"
  "x86_64-linux-uclibc|uClibc-ng|x86_64-linux-uclibc|"
)
# The library's budget on every target: stripped bytes and text.
budget="budget	any	16384	8192		"

# The installed sizes on one target in DIR: library, its text, command, check.
footprint_of() { # footprint_of DIR BINUTILS_PREFIX [CMAKE_OPTIONS...]
  local dir=$1 tools=$2 component library
  shift 2
  # The build type that the install and firmware commands use; the stand-in is the platform here.
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INSTALL_PREFIX=/usr -DMAILDPARSE_TESTS=OFF \
    -DMAILDPARSE_PLATFORM_CHECK=ON -DMAILDPARSE_STANDIN_ON_TARGET=ON -DMAILDPARSE_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" --parallel "$jobs" >/dev/null
  rm -rf "$dir/image"
  for component in runtime command check; do
    DESTDIR=$dir/image cmake --install "$dir" --strip --component "$component" >/dev/null
  done
  library=$(find "$dir/image" -name libmaildparse.so.1) # lib, or the build machine's multiarch folder
  printf '%s\t%s\t%s\t%s\n' "$(stat -L -c %s "$library")" "$("${tools}size" "$library" | awk 'NR == 2 { print $1 }')" \
    "$(stat -c %s "$dir/image/usr/bin/maildparse")" "$(stat -c %s "$dir/image/usr/bin/maildparse-platform-check")"
}

measure() { # measure OUT
  local out=$1 target name libc toolchain tools options figures
  {
    printf 'target\tC library\tlibrary\ttext\tcommand\tcheck\n'
    echo "$budget"
    for target in "${targets[@]}"; do
      IFS='|' read -r name libc toolchain tools <<<"$target"
      options=()
      [ -z "$toolchain" ] || options=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$toolchain.cmake")
      figures=$(footprint_of "build-footprint-$name" "$tools" "${options[@]}")
      printf '%s\t%s\t%s\n' "$name" "$libc" "$figures"
    done
  } > "$out.new"
  mv "$out.new" "$out"
}

# 12345 -> "12 345", as the docs group digits.
group() { sed ':a;s/\B[0-9]\{3\}\>/ &/;ta'; }

table() { # table DATA
  awk -F'\t' 'NR == 1 { printf "| %s | %s | `libmaildparse.so.1` | its text | `maildparse` | `maildparse-platform-check` |\n|---|---|---|---|---|---|\n", $1, $2; next }
    { line = "|"; for (i = 1; i <= NF; i++) line = line ($i == "" ? " |" : " " $i " |"); print line }' "$1" | group
}


case ${1:-} in
  measure) measure "$2" ;;
  table) table "$2" ;;
  update) measure "$here/footprint.tsv" && table "$here/footprint.tsv" | replace_table "$root/docs/integrating.md" footprint ;;
  shown) table "$here/footprint.tsv" | table_shown "$root/docs/integrating.md" footprint "$0" ;;
  *) sed -n '3,9s/^# \{0,1\}//p' "$0"; exit 2 ;;
esac
