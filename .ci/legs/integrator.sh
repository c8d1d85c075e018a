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
    guide_line 'add_library(fwutils SHARED fwutils.c)'
    echo 'target_sources(fwutils PRIVATE fwutils_lists.c)' # ours has its lists apart
    echo 'target_include_directories(fwutils PRIVATE maildparse/platform)'
    guide_line 'set(MAILDPARSE_PLATFORM_LIBS fwutils CACHE STRING "")'
    guide_line 'add_subdirectory(maildparse)'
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
  local by_name
  by_name=$(readme_configure_by_name)
  local by_path="cmake -S . -B build-fw -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mips-linux-gnu.cmake -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INSTALL_PREFIX=/usr -DMAILDPARSE_PLATFORM_LIBS=\"\$FIRMWARE/usr/lib/libfwutils.so\""
  local how configure
  for how in by_path by_name; do # the last one stays for the rest
    configure=${!how}
    section "configure $how"
    local tree=$work/tree-$how
    fresh_tree "$tree"
    readme "$tree" "$configure"
    # Neither GoogleTest nor Python may be needed: configure again without them.
    cmake -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON "$tree/build-fw"
    readme "$tree" 'cmake --build build-fw --parallel'
  done
  local tree=$work/tree-by_name
  section "install the components"
  readme_install_image "$tree"
  readme_install_staging "$tree"
  cmake -DBUILD_DIR="$tree/build-fw" -DWORK_DIR="$work/components" -P "$root/tests/install/components.cmake"
  section "the integrating guide's consumers, against the staged tree, moved"
  mv "$STAGING" "$work/staging-moved"
  export STAGING=$work/staging-moved
  local app=$tree/app
  mkdir -p "$app"
  consumer_project "$app"
  PKG_CONFIG_LIBDIR="$STAGING/usr/lib/pkgconfig" PKG_CONFIG_SYSROOT_DIR=$STAGING readme "$app" 'mips-linux-gnu-gcc -o app app.c $(pkg-config --cflags --libs maildparse)'
  readme "$tree" 'cmake -S app -B app/build -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/mips-linux-gnu.cmake" -Dmaildparse_DIR="$STAGING/usr/lib/cmake/maildparse"'
  cmake --build "$app/build"
  section "under qemu-mips: both consumers"
  "${qemu[@]}" -E LD_LIBRARY_PATH="$STAGING/usr/lib:$FIRMWARE/usr/lib" "$app/app"
  "${qemu[@]}" -E LD_LIBRARY_PATH="$STAGING/usr/lib:$FIRMWARE/usr/lib" "$app/build/app"
  ls -l "$FIRMWARE/usr/bin/maildparse" "$FIRMWARE/usr/lib/libmaildparse.so.1.0.0"
  section "the firmware's tests, by docs/testing.md's commands"
  guide_block "$root/docs/testing.md" firmware-tests > "$work/firmware-tests.sh"
  [ -s "$work/firmware-tests.sh" ] || { echo "docs/testing.md has no firmware-tests block"; return 1; }
  (cd "$tree" && bash -euxo pipefail "$work/firmware-tests.sh")
  section "and the same image's check beside a platform that appends at the head"
  cmake "$tree/build-firmware-tests" -DBROKEN_CHECK="$FIRMWARE/usr/bin/maildparse-platform-check" \
    -DBROKEN_RUNNER="qemu-mips;-L;/usr/mips-linux-gnu" -DBROKEN_LIBRARY_PATH="$work/broken" >/dev/null
  ctest --test-dir "$tree/build-firmware-tests" -R '^image_refuses_a_broken_platform$' --no-tests=error --output-on-failure
  refuses_platform_without_function "$work/without-function" "$triple" "$triple-gcc"
  enclosing_build "$work/enclosing"
}
