# SPDX-License-Identifier: MIT
# Helpers the legs share: running the guides' commands as written, trees and
# platform libraries of the legs' own, programs on a target, and the
# packages that legs need. Sourced by .ci/run, which sets root, jobs, logs,
# sysroots and section.

# The lines of the fenced block after the line "<!-- ci:NAME -->" in FILE,
# without the fences: what CI takes from a guide is marked there.
guide_block() { # guide_block FILE NAME
  awk -v mark="<!-- ci:$2 -->" '$0 == mark { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$1"
}

# The block NAME of FILE (README.md, or a guide of docs/), which must be there.
guide_text() { # guide_text FILE NAME
  local block
  block=$(guide_block "$root/$1" "$2")
  [ -n "$block" ] || { echo "$1 has no block $2" >&2; return 1; }
  echo "$block"
}

in_tree() { # in_tree DIR COMMAND
  echo "+ $2"
  (cd "$1" && bash -euo pipefail -c "$2")
}

# Runs the block NAME of FILE as written, in DIR.
guide_run() { # guide_run DIR FILE NAME
  local block
  block=$(guide_text "$2" "$3")
  in_tree "$1" "$block"
}

# docs/integrating.md's firmware configure command, the platform library by
# name; with a toolchain file's name, that file takes mips-linux-gnu's place.
firmware_configure_by_name() { # [TOOLCHAIN]
  local command
  command=$(guide_text docs/integrating.md firmware-configure-by-name)
  if [ -n "${1:-}" ]; then
    grep -qF "$1.cmake" "$root/docs/integrating.md" || { echo "docs/integrating.md names no $1.cmake" >&2; return 1; }
    command=${command/mips-linux-gnu.cmake/$1.cmake}
    [[ $command == *"/$1.cmake "* ]] || { echo "the guide's configure names no mips-linux-gnu.cmake to replace" >&2; return 1; }
  fi
  echo "$command"
}

# tests/firmware/fwutils*.c as a platform library in DIR, built by CC [FLAGS...]
# (a test platform's file among them puts its fault on top).
build_fwutils() { # build_fwutils DIR CC [FLAGS...]
  local dir=$1
  shift
  mkdir -p "$dir"
  "$@" -shared -fPIC -O2 -std=c99 -Wall -Wextra -Werror -I"$root/platform" -I"$root/tests/firmware" -Wl,-soname,libfwutils.so \
    -o "$dir/libfwutils.so" "$root/tests/firmware/fwutils.c" "$root/tests/firmware/fwutils_lists.c"
}

# A copy of the source tree, for commands that use the guides' own paths.
fresh_tree() { # fresh_tree DIR
  rm -rf "$1" && mkdir -p "$1"
  git -C "$root" ls-files -z | (cd "$root" && xargs -0 tar -cf -) | tar -xf - -C "$1"
}

# The guides' consumer in DIR: tests/install/consumer/consumer.c as app.c, for
# pkg-config, and the CMake project around it, for find_package.
consumer_project() { # consumer_project DIR
  cp "$root/tests/install/consumer/consumer.c" "$1/app.c"
  {
    echo 'cmake_minimum_required(VERSION 3.20)'
    echo 'project(app C)'
    guide_text README.md install-cmake | sed '1a add_executable(app app.c)'
  } > "$1/CMakeLists.txt"
}

# Runs PROGRAM [ARGS...] of a target with the libraries of LIBRARY_PATH:
# natively when RUNNER is empty, else under RUNNER, a qemu-user command and
# its options as one word (split at blanks; no path here holds one).
on_target() { # on_target RUNNER LIBRARY_PATH PROGRAM [ARGS...]
  local runner library_path=$2
  read -r -a runner <<<"$1"
  shift 2
  if [ ${#runner[@]} -gt 0 ]; then
    "${runner[@]}" -E LD_LIBRARY_PATH="$library_path" "$@"
  else
    LD_LIBRARY_PATH=$library_path "$@"
  fi
}

# The command's --json output for every sample and every corpus reply, and
# its status, one file a reply in DIR. A corpus file is the fuzzer's two
# control bytes and the reply: the reply alone is parsed.
json_outputs() { # json_outputs RUNNER LIBRARY_PATH MAILDPARSE DIR
  local runner=$1 library_path=$2 program=$3 out=$4 file parser name input
  mkdir -p "$out"
  for file in "$root"/examples/*.txt "$root"/fuzz/corpus/overview/* "$root"/fuzz/corpus/body/*; do
    input=$file
    case $file in
      */corpus/overview/*) parser=--overview name=overview-$(basename "$file") ;;
      */corpus/body/*) parser=--body name=body-$(basename "$file") ;;
      *) parser= name=sample-$(basename "$file") ;;
    esac
    if [[ $file == */corpus/* ]]; then
      input=$out.reply
      tail -c +3 "$file" > "$input"
    fi
    { on_target "$runner" "$library_path" "$program" parse --json --quiet $parser -- "$input" || echo "status $?"; } \
      > "$out/$name"
  done
  rm -f "$out.reply"
}

# How many of the outputs in DIR are of replies that were understood.
understood_outputs() { # understood_outputs DIR
  grep -l '"result":1' "$1"/* | wc -l
}

# A platform library without pidfile_read, built by CC [FLAGS...], must
# fail the configure with TOOLCHAIN, naming the function.
refuses_platform_without_function() { # refuses_platform_without_function DIR TOOLCHAIN CC [FLAGS...]
  local dir=$1 toolchain=$2
  shift 2
  section "a platform library without pidfile_read fails the configure, naming it"
  build_fwutils "$dir/platform" "$@" -Dpidfile_read=pidfile_read_gone
  if cmake -S "$root" -B "$dir/build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$toolchain.cmake" \
    -DMAILDPARSE_PLATFORM_LIBS="$dir/platform/libfwutils.so" > "$dir/configure.log" 2>&1; then
    echo "the configure passed a platform library without pidfile_read"; return 1
  fi
  # CMake wraps a message where the paths in it make it long.
  grep -q 'do not define pidfile_read' <<<"$(tr -s ' \n' ' ' < "$dir/configure.log")" ||
    { cat "$dir/configure.log"; echo "the configure did not name pidfile_read"; return 1; }
  echo "refused, naming pidfile_read"
}

# The tests of tests/integrator/ with LABEL over a firmware's trees or a
# device's console, configured in DIR by its -D options (a list's items
# joined by ";").
firmware_tree_tests() { # firmware_tree_tests LABEL DIR -DNAME=VALUE...
  local label=$1 dir=$2
  shift 2
  section "the firmware's $label tests"
  cmake -S "$root/tests/integrator" -B "$dir" "$@" >/dev/null
  ctest --test-dir "$dir" -L "$label" --no-tests=error --output-on-failure
}

# A fresh TREE configured for TRIPLE by docs/integrating.md's firmware command (the
# platform library by name), built, installed into $FIRMWARE and staged
# into $STAGING, all as that guide writes them.
firmware_build() { # firmware_build TREE TRIPLE
  local tree=$1 configure
  fresh_tree "$tree"
  configure=$(firmware_configure_by_name "$2")
  in_tree "$tree" "$configure"
  guide_run "$tree" docs/integrating.md firmware-build
  guide_run "$tree" docs/integrating.md firmware-install
}

# The flags that point gcc at the C library of the specs file SPECS:
# uClibc-ng's names its files by the sysroot, the folder that holds it.
libc_flags() { # libc_flags SPECS
  case $1 in
    */usr/lib/uclibc-gcc.specs) echo "--sysroot=${1%/usr/lib/uclibc-gcc.specs} -specs=$1" ;;
    *) echo "-specs=$1" ;;
  esac
}

# The loader that programs linked by SPECS ask for, staged into ROOT as a
# device's image holds it, with the rest of the C library from LIBDIR: for
# musl the loader is libc.so itself; uClibc-ng's libraries sit in its lib.
stage_libc() { # stage_libc ROOT SPECS LIBC LIBDIR
  local root_dir=$1 specs=$2 libc=$3 libdir=$4 loader
  loader=$(sed -n 's/.*-dynamic-linker \([^ ]*\).*/\1/p' "$specs")
  mkdir -p "$root_dir/lib"
  case $libc in
    musl) install -m 755 "$libdir/libc.so" "$root_dir$loader" ;;
    uclibc) cp -L "$libdir"/*.so* "$root_dir/lib/" ;;
  esac
  echo "the C library staged: $loader"
}

# Runs the platform check by COMMAND and holds its time and its largest
# property's resident set to TARGET's row of docs/figures/check_cost.tsv.
check_cost_holds() { # check_cost_holds TARGET COMMAND...
  bash "$root/docs/figures/check_cost.sh" holds "$@"
}

# ---- packages ----
# The packages a fresh machine lacks, gathered by need and installed at once.
packages=()
need() { # need COMMAND-OR-FILE PACKAGE
  if [[ $1 == /* ]]; then [ -e "$1" ] || packages+=("$2"); else command -v "$1" >/dev/null || packages+=("$2"); fi
}
install_packages() {
  if [ ${#packages[@]} -gt 0 ]; then
    [ -n "${apt_updated:-}" ] || apt-get update
    apt_updated=1
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${packages[@]}"
    packages=()
  fi
}
# A dpkg architecture for Debian's packages of another target (musl, kernels).
add_architecture() { # add_architecture ARCH
  dpkg --print-foreign-architectures | grep -qx "$1" && return
  dpkg --add-architecture "$1"
  apt_updated=
}
# What every leg needs: CMake, the compilers, make and git.
base_needs() {
  echo cmake cmake
  echo g++ g++
  echo make make
  echo git git
}
# What building and running the tests needs: GoogleTest, Python for the
# command-line tests, jq for the documented examples, pkg-config, groff for
# the manuals, prove for TAP, unshare for the launcher's sandbox.
testing_needs() {
  echo /usr/include/gtest/gtest.h libgtest-dev
  echo python3 python3
  echo jq jq
  echo pkg-config pkgconf
  echo groff groff-base
  echo prove perl
  echo unshare util-linux
}
# Debian has no musl for big-endian MIPS: it is built from Debian's source
# (and apt is given deb-src entries for its suites when it has none).
musl_for_mips() {
  "$root/cmake/toolchains/build-musl.sh" mips-linux-gnu mips-linux-musl --add-deb-src
}
# clang's runtimes (the fuzzer's, the sanitizers') belong to the clang that
# is installed, whatever its version, and come apart from it.
clang_runtime() {
  need "$(clang -print-resource-dir)/lib/linux/libclang_rt.fuzzer-$(uname -m).a" \
    "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
}
