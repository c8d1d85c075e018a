# SPDX-License-Identifier: MIT
# The legs that walk the firmware's path: the install recipes, the
# integrator's build for MIPS, an enclosing build, the musl and uClibc-ng
# builds held to glibc's, and the build without CMake.
# Sourced by .ci/run, which sets root, jobs, logs and section.

leg_install() { # Installing, and both consumer recipes, as the README writes them
  local tree=$root/ci-trees/install
  fresh_tree "$tree"
  readme "$tree" 'cmake -S . -B build -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INSTALL_PREFIX=/usr'
  readme "$tree" 'cmake --build build --parallel'
  readme "$tree" 'DESTDIR="$PWD/stage" cmake --install build'
  local pc libdir app=$tree/app
  pc=$(find "$tree/stage" -name maildparse.pc)
  libdir=$(dirname "$(dirname "$pc")")
  mkdir -p "$app"
  consumer_project "$app"
  PKG_CONFIG_SYSROOT_DIR=$tree/stage PKG_CONFIG_PATH=$(dirname "$pc") readme "$app" 'cc app.c $(pkg-config --cflags --libs maildparse)'
  LD_LIBRARY_PATH=$libdir "$app/a.out"
  cmake -S "$app" -B "$app/build" -DCMAKE_PREFIX_PATH="$tree/stage/usr"
  cmake --build "$app/build"
  "$app/build/app"
  # The README's C example, as a user copies it, against the installed tree.
  guide_block "$root/README.md" c-example > "$app/example.c"
  [ -s "$app/example.c" ] || { echo "the README has no C example"; return 1; }
  PKG_CONFIG_SYSROOT_DIR=$tree/stage PKG_CONFIG_PATH=$(dirname "$pc") bash -c \
    'cc -std=c99 -Wall -Wextra -Werror -o "$1/example" "$1/example.c" $(pkg-config --cflags --libs maildparse)' _ "$app"
  LD_LIBRARY_PATH=$libdir "$app/example"
}

leg_integrator() { # the README's firmware path, against a platform library of our own, under qemu
  local work=$root/ci-trees/integrator triple=mips-linux-gnu qemu=(qemu-mips -L /usr/mips-linux-gnu)
  rm -rf "$work" && mkdir -p "$work"
  export FIRMWARE=$work/firmware STAGING=$work/staging
  mkdir -p "$FIRMWARE/usr/lib" "$work/broken"
  # Not the stand-in: a plain allocator without bookkeeping, as a firmware's,
  # in a folder outside every default search path; and one that breaks a
  # property the library relies on.
  build_fwutils "$FIRMWARE/usr/lib" "$triple-gcc"
  build_fwutils "$work/broken" "$triple-gcc" -DFWUTILS_BREAK_APPEND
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
  installed_stripped "$FIRMWARE" mips-linux-gnu-
  local component expected
  for component in runtime development command check docs; do
    DESTDIR="$work/component-$component" cmake --install "$tree/build-fw" --component "$component" >/dev/null
    local files
    files=$(cd "$work/component-$component" && find . \( -type f -o -type l \) | sort | tr '\n' ' ')
    case $component in
      runtime) expected="./usr/lib/libmaildparse.so.1 ./usr/lib/libmaildparse.so.1.0.0 ./usr/share/doc/maildparse/LICENSE " ;;
      development) expected="./usr/include/maildparse.h ./usr/lib/cmake/maildparse/maildparseConfig.cmake ./usr/lib/cmake/maildparse/maildparseConfigVersion.cmake ./usr/lib/cmake/maildparse/maildparseTargets-minsizerel.cmake ./usr/lib/cmake/maildparse/maildparseTargets.cmake ./usr/lib/libmaildparse.so ./usr/lib/pkgconfig/maildparse.pc ./usr/share/maildparse/maildparse.schema.json " ;;
      command) expected="./usr/bin/maildparse " ;;
      check) expected="./usr/bin/maildparse-platform-check " ;;
      docs) expected="./usr/share/bash-completion/completions/maildparse ./usr/share/man/man1/maildparse-platform-check.1 ./usr/share/man/man1/maildparse.1 " ;;
    esac
    echo "$component: $files"
    [ "$files" = "$expected" ] || { echo "the $component component should hold: $expected"; return 1; }
  done
  section "the README's consumers, against the staged tree, moved: nothing in it names where it was made"
  if grep -rlF "$work" "$STAGING/usr/lib/pkgconfig" "$STAGING/usr/lib/cmake"; then
    echo "the staged package names a path of the build host"; return 1
  fi
  mv "$STAGING" "$work/staging-moved"
  export STAGING=$work/staging-moved
  local app=$tree/app
  mkdir -p "$app"
  consumer_project "$app"
  PKG_CONFIG_LIBDIR="$STAGING/usr/lib/pkgconfig" PKG_CONFIG_SYSROOT_DIR=$STAGING readme "$app" 'mips-linux-gnu-gcc -o app app.c $(pkg-config --cflags --libs maildparse)'
  readme "$tree" 'cmake -S app -B app/build -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/mips-linux-gnu.cmake" -Dmaildparse_DIR="$STAGING/usr/lib/cmake/maildparse"'
  cmake --build "$app/build"
  section "under qemu-mips: the platform check, the tool on a sample, both consumers"
  "${qemu[@]}" "$FIRMWARE/usr/bin/maildparse-platform-check"
  "${qemu[@]}" "$FIRMWARE/usr/bin/maildparse" parse "$root/examples/overview.txt"
  "${qemu[@]}" -E LD_LIBRARY_PATH="$STAGING/usr/lib:$FIRMWARE/usr/lib" "$app/app"
  "${qemu[@]}" -E LD_LIBRARY_PATH="$STAGING/usr/lib:$FIRMWARE/usr/lib" "$app/build/app"
  section "the tool needs no C++ runtime on the target"
  mips-linux-gnu-readelf -d "$FIRMWARE/usr/bin/maildparse" | grep NEEDED
  if mips-linux-gnu-readelf -d "$FIRMWARE/usr/bin/maildparse" | grep -E 'NEEDED.*(stdc\+\+|gcc_s)'; then
    echo "the tool needs the C++ runtime"; return 1
  fi
  ls -l "$FIRMWARE/usr/bin/maildparse" "$FIRMWARE/usr/lib/libmaildparse.so.1.0.0"
  refuses_broken_platform "${qemu[*]}" "$work/broken" "$FIRMWARE/usr/bin/maildparse-platform-check"
  refuses_platform_without_function "$work/without-function" "$triple" "$triple-gcc"
  enclosing_build "$work/enclosing"
}

# A firmware's own CMake tree that builds its utility library and this
# project, in a folder named as the command is, with the README's lines.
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

leg_musl() { # leg_musl x86_64|arm|mipsel|mips: the firmware path against musl, held to a glibc build
  local arch=$1 triple prefix glibc qemu= glibc_qemu=
  case $arch in
    x86_64) triple=x86_64-linux-musl prefix= glibc= ;;
    arm) triple=arm-linux-musleabihf prefix=arm-linux-gnueabihf- glibc=arm-linux-gnueabihf qemu=qemu-arm ;;
    mipsel) triple=mipsel-linux-musl prefix=mipsel-linux-gnu- glibc=mipsel-linux-gnu qemu=qemu-mipsel ;;
    mips) triple=mips-linux-musl prefix=mips-linux-gnu- glibc=mips-linux-gnu qemu=qemu-mips ;;
    *) echo "no musl target $arch"; return 1 ;;
  esac
  [ -n "$qemu" ] && glibc_qemu="$qemu -L /usr/$glibc"
  local libdir=/usr/lib/$triple
  [ -e "$libdir/musl-gcc.specs" ] || libdir=$sysroots/$triple/usr/lib
  libc_leg musl "$arch" "$triple" "$prefix" "$glibc" "$qemu" "$glibc_qemu" "$libdir/musl-gcc.specs" ld-musl "$libdir"
}

leg_uclibc() { # leg_uclibc x86_64|mips: uClibc-ng built from Debian's source, with CMake and without; 32-bit time_t refused on mips
  local arch=$1 triple=$1-linux-uclibc
  case $arch in
    x86_64)
      section "uClibc-ng from Debian's source"
      "$root/cmake/toolchains/build-uclibc.sh" x86_64
      # Its programs ask for the device's /lib/ld64-uClibc.so.0: here they run from the image under qemu-user.
      libc_leg uclibc "$arch" "$triple" "" "" qemu-x86_64 "" "$sysroots/$triple/usr/lib/uclibc-gcc.specs" \
        /lib/ld64-uClibc.so.0 "$sysroots/$triple/lib"
      # The loader and the C library from the sysroot; the image's libraries found by $ORIGIN alone.
      without_cmake "$triple" "" -specs="$sysroots/$triple/usr/lib/uclibc-gcc.specs" UCLIBC ld64-uClibc \
        qemu-x86_64 -L "$sysroots/$triple" ;;
    mips)
      section "uClibc-ng's headers for mips, whose time_t has 32 bits: the configure refuses it"
      "$root/cmake/toolchains/build-uclibc.sh" mips --headers-only
      local work=$root/ci-trees/uclibc-mips
      rm -rf "$work" && mkdir -p "$work"
      if cmake -S "$root" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$triple.cmake" \
        > "$work/configure.log" 2>&1; then
        echo "the configure passed a C library with a 32-bit time_t"; return 1
      fi
      grep -A6 'CMake Error' "$work/configure.log"
      grep -q 'needs a 64-bit time_t.*uClibc-ng 1.0.46' <<<"$(tr -s ' \n' ' ' < "$work/configure.log")" ||
        { echo "the configure did not name time_t and the C libraries that have a 64-bit one"; return 1; } ;;
    *) echo "no uClibc-ng target $arch"; return 1 ;;
  esac
}

# The firmware path against LIBC for ARCH and TRIPLE, built by the gcc of
# GCC_PREFIX pointed at the C library by the specs file SPECS; its programs
# ask for LOADER, its libraries are in LIBDIR. The image's programs run
# under QEMU (empty: natively; the image is their root), and a glibc build
# for GLIBC (empty: the build machine's) under GLIBC_QEMU is held to them.
libc_leg() { # libc_leg LIBC ARCH TRIPLE GCC_PREFIX GLIBC QEMU GLIBC_QEMU SPECS LOADER LIBDIR
  local libc=$1 arch=$2 triple=$3 prefix=$4 glibc=$5 qemu=$6 glibc_qemu=$7 specs_file=$8 loader=$9 libdir=${10}
  local work=$root/ci-trees/$libc-$arch
  rm -rf "$work" && mkdir -p "$work"
  export FIRMWARE=$work/firmware STAGING=$work/staging
  # Called plainly, not in a condition, so that errexit holds inside each step.
  libc_firmware "$work" "$libc" "$triple" "$prefix" "$specs_file" "$loader" "$libdir"
  local image_qemu=${qemu:+$qemu -L $FIRMWARE}
  libc_on_device "$work" "$arch" "$prefix" "-specs=$specs_file" "$image_qemu"
  refuses_platform_without_function "$work/without-function" "$triple" "${prefix}gcc" "-specs=$specs_file"
  libc_against_glibc "$work" "$libc" "$glibc" "$image_qemu" "$glibc_qemu"
  if [ "$arch" = x86_64 ]; then
    libc_standin_and_cli "$work" "$libc" "$triple" "$image_qemu"
  fi
}

# The platform library and the README's firmware build for TRIPLE in WORK,
# installed into $FIRMWARE with LIBC at LOADER's path, and staged.
libc_firmware() { # libc_firmware WORK LIBC TRIPLE GCC_PREFIX SPECS LOADER LIBDIR
  local work=$1 libc=$2 triple=$3 prefix=$4 specs_file=$5 loader=$6 libdir=$7
  section "the platform library and the README's firmware commands, for $triple"
  build_fwutils "$FIRMWARE/usr/lib" "${prefix}gcc" "-specs=$specs_file"
  readme_firmware_build "$work/tree" "$triple"
  installed_stripped "$FIRMWARE" "$prefix"
  "${prefix}readelf" -l "$FIRMWARE/usr/bin/maildparse" | grep -F "$loader" ||
    { echo "the command is not linked against $libc"; return 1; }
  # A device's image holds its C library at the loader's path; the programs run from it.
  stage_libc "$FIRMWARE" "$specs_file" "$libc" "$libdir"
}

# On the device (natively, or under QEMU): the platform check, the README's
# C example built from the staged tree, every sample; then the check
# against a broken platform library in a copy of the image.
libc_on_device() { # libc_on_device WORK ARCH GCC_PREFIX SPECS QEMU
  local work=$1 arch=$2 prefix=$3 specs=$4 qemu=$5
  section "on $arch${qemu:+ under $qemu}: the platform check, the README's C example, every sample"
  on_target "$qemu" "$FIRMWARE/usr/lib" "$FIRMWARE/usr/bin/maildparse-platform-check" | tail -n 3
  guide_block "$root/README.md" c-example > "$work/example.c"
  PKG_CONFIG_LIBDIR="$STAGING/usr/lib/pkgconfig" PKG_CONFIG_SYSROOT_DIR=$STAGING bash -c \
    '"$1" "$2" -std=c99 -Wall -Wextra -Werror -o "$3/example" "$3/example.c" $(pkg-config --cflags --libs maildparse)' \
    _ "${prefix}gcc" "$specs" "$work"
  on_target "$qemu" "$STAGING/usr/lib:$FIRMWARE/usr/lib" "$work/example"
  local sample
  for sample in "$root"/examples/*.txt; do
    # 1: a sample not understood; 3: the daemon's error reply.
    on_target "$qemu" "$FIRMWARE/usr/lib" "$FIRMWARE/usr/bin/maildparse" parse --quiet "$sample" >/dev/null ||
      case $? in 1 | 3) ;; *) false ;; esac
  done
  # The broken library in place of the firmware's, in a copy of the image:
  # a loader that searches DT_RPATH before LD_LIBRARY_PATH (uClibc-ng's
  # programs have one) finds it there all the same.
  build_fwutils "$work/broken" "${prefix}gcc" "$specs" -DFWUTILS_BREAK_APPEND
  cp -a "$FIRMWARE" "$work/broken-image"
  cp "$work/broken/libfwutils.so" "$work/broken-image/usr/lib/libfwutils.so"
  refuses_broken_platform "${qemu:+${qemu%% *} -L $work/broken-image}" "$work/broken-image/usr/lib" \
    "$work/broken-image/usr/bin/maildparse-platform-check"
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
  LD_LIBRARY_PATH=$FIRMWARE/usr/lib MAILDPARSE_TEST_STACK_KIB=${stack:-32} python3 "$root/tests/cli_test.py" "$tool" "$root/examples"
}

leg_without_cmake() { # the README's commands without CMake, for MIPS with glibc and ARM with musl
  without_cmake mips-linux-gnu mips-linux-gnu- "" GLIBC "" qemu-mips -L /usr/mips-linux-gnu
  without_cmake arm-linux-musleabihf arm-linux-gnueabihf- -specs=/usr/lib/arm-linux-musleabihf/musl-gcc.specs \
    MUSL ld-musl-armhf qemu-arm
}

# The README's commands without CMake for TOOLCHAIN (the CMake build's file
# to hold them to), with CROSS_COMPILE, LIBC and FOR_LIBC as the README names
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
  section "the README's commands, as written, for $toolchain"
  cat "$work/commands.sh"
  export FIRMWARE=$work/firmware STAGING=$work/staging
  build_fwutils "$FIRMWARE/usr/lib" "${cross}gcc" $libc
  touch "$work/before"
  (cd "$tree" && CROSS_COMPILE=$cross LIBC=$libc FOR_LIBC=$for_libc bash -euo pipefail "$work/commands.sh")
  if [ -n "$(find "$tree" -newer "$work/before" -print -quit)" ]; then
    find "$tree" -newer "$work/before"; echo "the commands wrote into the source tree"; return 1
  fi
  installed_stripped "$FIRMWARE" "$cross"
  if [ -n "$loader" ]; then
    "${cross}readelf" -l "$FIRMWARE/usr/bin/maildparse" | grep -F "$loader" ||
      { echo "the programs do not ask for $loader"; return 1; }
  fi
  section "the CMake build, by the README's firmware commands"
  local configure
  configure=$(readme_configure_by_name "$toolchain")
  in_tree "$tree" "$configure"
  readme "$tree" 'cmake --build build-fw --parallel'
  section "SONAME, exports and NEEDED: without CMake, then with"
  local library
  for library in "$FIRMWARE/usr/lib/libmaildparse.so.1" "$tree/build-fw/libmaildparse.so.1"; do
    {
      "${cross}readelf" -d "$library" | grep -E 'SONAME|NEEDED' | sed 's/^ *0x[0-9a-f]* *//'
      "${cross}readelf" --dyn-syms -W "$library" | awk '$5 == "GLOBAL" && $7 != "UND" { print "export", $8 }' | sort
    } > "$library.interface"
    cat "$library.interface"
  done
  diff "$tree/build-fw/libmaildparse.so.1.interface" "$FIRMWARE/usr/lib/libmaildparse.so.1.interface" ||
    { echo "the build without CMake differs from the CMake build"; return 1; }
  DESTDIR=$work/cmake-staging cmake --install "$tree/build-fw" --component development >/dev/null
  # On a 64-bit target the CMake build gives consumers no time flags, which change nothing there.
  grep -q _TIME_BITS "$work/cmake-staging/usr/lib/pkgconfig/maildparse.pc" ||
    sed -i 's/ -D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64//' "$STAGING/usr/lib/pkgconfig/maildparse.pc"
  diff "$work/cmake-staging/usr/lib/pkgconfig/maildparse.pc" "$STAGING/usr/lib/pkgconfig/maildparse.pc" ||
    { echo "the staged .pc differs from the CMake build's"; return 1; }
  "${cross}gcc" $libc -o "$work/consumer" "$root/tests/consumer/consumer.c" \
    $(PKG_CONFIG_LIBDIR=$STAGING/usr/lib/pkgconfig PKG_CONFIG_SYSROOT_DIR=$STAGING pkg-config --cflags --libs maildparse)
  echo "the staged tree is the CMake build's, and a consumer links against it"
  [ "$(grep -c '^export maild_' "$FIRMWARE/usr/lib/libmaildparse.so.1.interface")" -eq 8 ] ||
    { echo "the library does not export the eight operations"; return 1; }
  section "under ${qemu[0]}"
  "${qemu[@]}" "$FIRMWARE/usr/bin/maildparse-platform-check" | tail -n 1
  "${qemu[@]}" "$FIRMWARE/usr/bin/maildparse" parse "$root/examples/overview.txt" >/dev/null
  echo "the build without CMake is the CMake build's, and runs"
}
