# SPDX-License-Identifier: MIT
# the integrator's path for MIPS against a platform library of our own, under qemu-user
# minutes: 1

needs() {
  echo pkg-config pkgconf
  echo mips-linux-gnu-g++ g++-mips-linux-gnu
  echo qemu-mips qemu-user
}

# A firmware's own CMake tree that builds its utility library and this
# project, in a folder named as the command is, with docs/integrating.md's lines.
enclosing_build() { # enclosing_build DIR
  local dir=$1
  section "an enclosing build: the platform library as a target of the same tree"
  mkdir -p "$dir/fwutils"
  fresh_tree "$dir/maildparse"
  cp "$root"/tests/firmware/fwutils* "$dir"
  {
    echo 'cmake_minimum_required(VERSION 3.20)'
    echo 'project(firmware C CXX)'
    echo 'include(CTest)' # the firmware's own tests: this project's stay off
    # After the guide's add_library: ours has its lists apart, and the platform's header there.
    guide_text docs/integrating.md enclosing-build |
      sed -e '1a target_sources(fwutils PRIVATE fwutils_lists.c)' -e '1a target_include_directories(fwutils PRIVATE maildparse/platform)'
  } > "$dir/CMakeLists.txt"
  cat "$dir/CMakeLists.txt"
  cmake -S "$dir" -B "$dir/build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mips-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INSTALL_PREFIX=/usr -DMAILDPARSE_WERROR=ON
  cmake --build "$dir/build" --parallel "$jobs"
  section "the build tree's command and check run as built"
  qemu-mips -L /usr/mips-linux-gnu "$dir/build/maildparse/maildparse-platform-check" | tail -n 1
  qemu-mips -L /usr/mips-linux-gnu "$dir/build/maildparse/maildparse" parse "$root/examples/overview.txt" >/dev/null
  DESTDIR="$dir/image" cmake --install "$dir/build"
  grep -q fwutils "$dir/image/usr/lib/cmake/maildparse/maildparseTargets.cmake" &&
    { echo "the installed package names the firmware's target"; return 1; }
  qemu-mips -L /usr/mips-linux-gnu -E LD_LIBRARY_PATH="$dir/build" "$dir/image/usr/bin/maildparse-platform-check"
  qemu-mips -L /usr/mips-linux-gnu -E LD_LIBRARY_PATH="$dir/build" "$dir/image/usr/bin/maildparse" \
    parse "$root/examples/overview.txt" >/dev/null
  echo "the enclosing build links, installs and runs"
}

leg() {
  local work=$root/ci-trees/integrator triple=mips-linux-gnu qemu=(qemu-mips -L /usr/mips-linux-gnu)
  rm -rf "$work" && mkdir -p "$work"
  export FIRMWARE=$work/firmware STAGING=$work/staging
  mkdir -p "$FIRMWARE/usr/lib" "$work/broken"
  # Not the stand-in: a plain allocator without bookkeeping, as a firmware's,
  # in a folder outside every default search path; and one that breaks a
  # property the library relies on.
  build_fwutils "$FIRMWARE/usr/lib" "$triple-gcc"
  build_fwutils "$work/broken" "$triple-gcc" "$root/tests/platform_check/faults/break_append.c"
  local how
  for how in by-path by-name; do # the last one stays for the rest
    section "configure $how"
    local tree=$work/tree-$how
    fresh_tree "$tree"
    guide_run "$tree" docs/integrating.md "firmware-configure-$how"
    # Neither GoogleTest nor Python may be needed: configure again without them.
    cmake -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON "$tree/build-fw"
    guide_run "$tree" docs/integrating.md firmware-build
  done
  local tree=$work/tree-by-name
  section "install the components"
  guide_run "$tree" docs/integrating.md firmware-install
  cmake -DBUILD_DIR="$tree/build-fw" -DWORK_DIR="$work/components" -P "$root/tests/install/components.cmake"
  section "the integrating guide's consumers, against the staged tree, moved"
  mv "$STAGING" "$work/staging-moved"
  export STAGING=$work/staging-moved
  local app=$tree/app
  mkdir -p "$app"
  consumer_project "$app"
  guide_run "$app" docs/integrating.md consumer-pkg-config
  guide_run "$tree" docs/integrating.md consumer-cmake
  cmake --build "$app/build"
  section "under qemu-mips: both consumers"
  "${qemu[@]}" -E LD_LIBRARY_PATH="$STAGING/usr/lib:$FIRMWARE/usr/lib" "$app/app"
  "${qemu[@]}" -E LD_LIBRARY_PATH="$STAGING/usr/lib:$FIRMWARE/usr/lib" "$app/build/app"
  ls -l "$FIRMWARE/usr/bin/maildparse" "$FIRMWARE/usr/lib/libmaildparse.so.1.0.0"
  section "the firmware's tests, by docs/testing.md's commands"
  guide_run "$tree" docs/testing.md firmware-tests
  section "and the same image's check beside a platform that appends at the head"
  cmake "$tree/build-firmware-tests" -DBROKEN_CHECK="$FIRMWARE/usr/bin/maildparse-platform-check" \
    -DBROKEN_RUNNER="qemu-mips;-L;/usr/mips-linux-gnu" -DBROKEN_LIBRARY_PATH="$work/broken" >/dev/null
  ctest --test-dir "$tree/build-firmware-tests" -R '^image_refuses_a_broken_platform$' --no-tests=error --output-on-failure
  refuses_platform_without_function "$work/without-function" "$triple" "$triple-gcc"
  enclosing_build "$work/enclosing"
}
