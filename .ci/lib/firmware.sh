# SPDX-License-Identifier: MIT
# The firmware path against a C library other than glibc (musl, uClibc-ng),
# held to a glibc build, and the guide's commands without CMake: shared by
# the musl, uclibc and without_cmake legs. Sourced by .ci/run.

# The firmware path against LIBC for ARCH and TRIPLE, built by the gcc of
# GCC_PREFIX pointed at the C library by the specs file SPECS; its programs
# ask for LOADER, its libraries are in LIBDIR. The image's programs run
# under QEMU (empty: natively; the image is their root), and a glibc build
# for GLIBC (empty: the build machine's) under GLIBC_QEMU is held to them.
libc_leg() { # libc_leg LIBC ARCH TRIPLE GCC_PREFIX GLIBC QEMU GLIBC_QEMU SPECS LOADER LIBDIR
  local libc=$1 arch=$2 triple=$3 prefix=$4 glibc=$5 qemu=$6 glibc_qemu=$7 specs_file=$8 loader=$9 libdir=${10}
  local work=$root/ci-trees/$libc-$arch flags
  flags=$(libc_flags "$specs_file")
  rm -rf "$work" && mkdir -p "$work"
  export FIRMWARE=$work/firmware STAGING=$work/staging
  # Called plainly, not in a condition, so that errexit holds inside each step.
  libc_firmware "$work" "$libc" "$triple" "$prefix" "$specs_file" "$loader" "$libdir"
  local image_qemu=${qemu:+$qemu -L $FIRMWARE}
  libc_on_device "$work" "$arch" "$prefix" "$flags" "$image_qemu" "$loader"
  refuses_platform_without_function "$work/without-function" "$triple" "${prefix}gcc" $flags
  libc_against_glibc "$work" "$libc" "$glibc" "$image_qemu" "$glibc_qemu"
  if [ "$arch" = x86_64 ]; then
    libc_standin_and_cli "$work" "$libc" "$triple" "$image_qemu"
  fi
}

# The platform library and docs/integrating.md's firmware build for TRIPLE in WORK,
# installed into $FIRMWARE with LIBC at LOADER's path, and staged.
libc_firmware() { # libc_firmware WORK LIBC TRIPLE GCC_PREFIX SPECS LOADER LIBDIR
  local work=$1 libc=$2 triple=$3 prefix=$4 specs_file=$5 loader=$6 libdir=$7
  section "the platform library and the integrating guide's firmware commands, for $triple"
  build_fwutils "$FIRMWARE/usr/lib" "${prefix}gcc" $(libc_flags "$specs_file")
  firmware_build "$work/tree" "$triple"
  # A device's image holds its C library at the loader's path; the programs run from it.
  stage_libc "$FIRMWARE" "$specs_file" "$libc" "$libdir"
}

# On the device (natively, or under QEMU): the README's C example built
# from the staged tree; then the image's tests, the check against a broken
# platform library in a copy of the image among them.
libc_on_device() { # libc_on_device WORK ARCH GCC_PREFIX LIBC_FLAGS QEMU LOADER
  local work=$1 arch=$2 prefix=$3 flags=$4 qemu=$5 loader=$6
  section "on $arch${qemu:+ under $qemu}: the README's C example"
  guide_text README.md c-example > "$work/example.c"
  PKG_CONFIG_LIBDIR="$STAGING/usr/lib/pkgconfig" PKG_CONFIG_SYSROOT_DIR=$STAGING bash -c \
    '"$1" $2 -std=c99 -Wall -Wextra -Werror -o "$3/example" "$3/example.c" $(pkg-config --cflags --libs maildparse)' \
    _ "${prefix}gcc" "$flags" "$work"
  on_target "$qemu" "$STAGING/usr/lib:$FIRMWARE/usr/lib" "$work/example"
  # The broken library in place of the firmware's, in a copy of the image:
  # a loader that searches DT_RPATH before LD_LIBRARY_PATH (uClibc-ng's
  # programs have one) finds it there all the same.
  build_fwutils "$work/broken" "${prefix}gcc" $flags "$root/tests/platform_check/faults/break_append.c"
  cp -a "$FIRMWARE" "$work/broken-image"
  cp "$work/broken/libfwutils.so" "$work/broken-image/usr/lib/libfwutils.so"
  firmware_tree_tests integrator "$work/tree-tests" -DFIRMWARE="$FIRMWARE" -DCROSS="$prefix" -DRUNNER="${qemu// /;}" \
    -DLIBRARY_PATH="$FIRMWARE/usr/lib" -DLOADER="$loader" -DBROKEN_CHECK="$work/broken-image/usr/bin/maildparse-platform-check" \
    -DBROKEN_RUNNER="${qemu:+${qemu%% *};-L;$work/broken-image}" -DBROKEN_LIBRARY_PATH="$work/broken-image/usr/lib"
}

# The --json of every sample and corpus reply from the LIBC image (under
# QEMU) and from a glibc build against the same platform (for GLIBC, under
# GLIBC_QEMU): they must not differ, and enough of them must be understood.
libc_against_glibc() { # libc_against_glibc WORK LIBC GLIBC QEMU GLIBC_QEMU
  local work=$1 libc=$2 glibc=$3 qemu=$4 glibc_qemu=$5
  section "a glibc build against the same platform"
  local glibc_fw=$work/glibc-platform toolchain=()
  build_fwutils "$glibc_fw" "${glibc:+$glibc-}gcc"
  [ -n "$glibc" ] && toolchain=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$glibc.cmake")
  cmake -S "$root" -B "$work/build-glibc" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DMAILDPARSE_PLATFORM_LIBS="$glibc_fw/libfwutils.so" -DMAILDPARSE_WERROR=ON >/dev/null
  cmake --build "$work/build-glibc" --parallel "$jobs" >/dev/null
  section "--json of every sample and corpus reply, $libc against glibc"
  json_outputs "$qemu" "$FIRMWARE/usr/lib" "$FIRMWARE/usr/bin/maildparse" "$work/json-$libc"
  json_outputs "$glibc_qemu" "$glibc_fw" "$work/build-glibc/maildparse" "$work/json-glibc"
  diff -r "$work/json-glibc" "$work/json-$libc" || { echo "$libc and glibc builds differ"; return 1; }
  local compared understood
  compared=$(ls "$work/json-$libc" | wc -l)
  understood=$(understood_outputs "$work/json-$libc")
  echo "$compared replies compared, $understood of them understood; none differed"
  # Replies read as empty, or cut at their first byte, would all compare equal.
  [ "$understood" -ge $((compared / 4)) ] || { echo "too few replies were understood to compare anything"; return 1; }
}

# A default build with the LIBC toolchain file for TRIPLE, on the stand-in:
# the quick start and the check; then the command-line tests against the
# image's command, under QEMU when given.
libc_standin_and_cli() { # libc_standin_and_cli WORK LIBC TRIPLE QEMU
  local work=$1 libc=$2 triple=$3 qemu=$4
  section "a default build with the $libc toolchain file, on the stand-in: the quick start and the check"
  cmake -S "$root" -B "$work/build-standin" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$triple.cmake" \
    -DMAILDPARSE_WERROR=ON
  cmake --build "$work/build-standin" --parallel "$jobs"
  on_target "$qemu" "$work/build-standin" "$work/build-standin/maildparse" parse "$root/examples/overview.txt" >/dev/null
  on_target "$qemu" "$work/build-standin" "$work/build-standin/maildparse-platform-check" | tail -n 1
  section "the command-line tests and the golden outputs against the $libc build"
  local tool=$FIRMWARE/usr/bin/maildparse stack=
  if [ -n "$qemu" ]; then
    # Under qemu-user the stack limit would hold qemu itself, not the command.
    tool=$work/maildparse-on-target stack=0
    printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$qemu" "$FIRMWARE/usr/bin/maildparse" > "$tool"
    chmod +x "$tool"
  fi
  LD_LIBRARY_PATH=$FIRMWARE/usr/lib MAILDPARSE_TEST_STACK_KIB=${stack:-32} python3 "$root/tests/command/cli_test.py" "$tool" "$root/examples"
}

# docs/integrating.md's commands without CMake for TOOLCHAIN (the CMake build's file
# to hold them to), with CROSS_COMPILE, LIBC and FOR_LIBC as that guide names
# them; the programs must ask for LOADER (when given) and run under QEMU...
without_cmake() { # without_cmake TOOLCHAIN CROSS_COMPILE LIBC FOR_LIBC LOADER QEMU...
  local toolchain=$1 cross=$2 libc=$3 for_libc=$4 loader=$5
  shift 5
  local qemu=("$@") work=$root/ci-trees/without-cmake-$toolchain
  rm -rf "$work" && mkdir -p "$work"
  local tree=$work/tree
  fresh_tree "$tree"
  guide_block "$root/docs/integrating.md" without-cmake > "$work/commands.sh"
  [ -s "$work/commands.sh" ] || { echo "docs/integrating.md has no commands without CMake"; return 1; }
  section "the commands without CMake, as written, for $toolchain"
  cat "$work/commands.sh"
  export FIRMWARE=$work/firmware STAGING=$work/staging
  build_fwutils "$FIRMWARE/usr/lib" "${cross}gcc" $libc
  touch "$work/before"
  (cd "$tree" && CROSS_COMPILE=$cross LIBC=$libc FOR_LIBC=$for_libc bash -euo pipefail "$work/commands.sh")
  if [ -n "$(find "$tree" -newer "$work/before" -print -quit)" ]; then
    find "$tree" -newer "$work/before"; echo "the commands wrote into the source tree"; return 1
  fi
  section "the CMake build, by the integrating guide's firmware commands"
  local configure
  configure=$(firmware_configure_by_name "$toolchain")
  in_tree "$tree" "$configure"
  guide_run "$tree" docs/integrating.md firmware-build
  DESTDIR=$work/cmake-staging cmake --install "$tree/build-fw" --component development >/dev/null
  # On a 64-bit target the CMake build gives consumers no time flags, which change nothing there.
  grep -q _TIME_BITS "$work/cmake-staging/usr/lib/pkgconfig/maildparse.pc" ||
    sed -i 's/ -D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64//' "$STAGING/usr/lib/pkgconfig/maildparse.pc"
  diff "$work/cmake-staging/usr/lib/pkgconfig/maildparse.pc" "$STAGING/usr/lib/pkgconfig/maildparse.pc" ||
    { echo "the staged .pc differs from the CMake build's"; return 1; }
  "${cross}gcc" $libc -o "$work/consumer" "$root/tests/install/consumer/consumer.c" \
    $(PKG_CONFIG_LIBDIR=$STAGING/usr/lib/pkgconfig PKG_CONFIG_SYSROOT_DIR=$STAGING pkg-config --cflags --libs maildparse)
  echo "the staged .pc is the CMake build's, and a consumer links against it"
  local runner
  printf -v runner '%s;' "${qemu[@]}"
  firmware_tree_tests integrator "$work/tree-tests" -DFIRMWARE="$FIRMWARE" -DCROSS="$cross" -DRUNNER="${runner%;}" \
    -DLOADER="$loader" -DCMAKE_BUILD="$tree/build-fw"
}
