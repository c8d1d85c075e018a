# SPDX-License-Identifier: MIT
# the firmware staged as the guide says, booted on Debian's kernel under qemu-system in 2040
# variants: mipsel armhf x86_64
# minutes: 4

needs() { # needs [VARIANT...]
  echo pkg-config pkgconf
  echo cpio cpio
  case $1 in
    mipsel)
      echo arch mipsel
      echo /usr/lib/mipsel-linux-musl/musl-gcc.specs musl-dev:mipsel
      echo mipsel-linux-gnu-g++ g++-mipsel-linux-gnu
      echo qemu-system-mipsel qemu-system-mips ;;
    armhf)
      echo arch armhf
      echo /usr/lib/arm-linux-musleabihf/musl-gcc.specs musl-dev:armhf
      echo arm-linux-gnueabihf-g++ g++-arm-linux-gnueabihf
      echo qemu-system-arm qemu-system-arm ;;
    x86_64)
      echo /usr/src/uClibc-ng-1.0.35.tar.xz uclibc-source
      echo flock util-linux
      echo xz xz-utils
      echo qemu-system-x86_64 qemu-system-x86 ;;
  esac
}

# The device's inputs: every sample and corpus reply (the reply alone), a
# NUL-separated capture of the samples; and the cases that read them, one
# "NAME PROGRAM ARGUMENT..." a line, for tests/system/run_cases.sh.
system_cases() { # system_cases DIR
  local dir=$1 file name
  mkdir -p "$dir/inputs"
  : > "$dir/cases"
  for file in "$root"/examples/*.txt; do
    name=$(basename "$file")
    cp "$file" "$dir/inputs/$name"
    printf '%s\n' "sample-$name maildparse parse $name" "sample-$name.json maildparse parse --json $name" \
      "sample-$name.explain maildparse parse --explain $name" >> "$dir/cases"
  done
  printf '%s\n' "capture-lines maildparse parse --lines capture.txt" \
    "capture-lines.json maildparse parse --lines --json capture.txt" \
    "capture-lines.explain maildparse parse --lines --explain capture.txt" >> "$dir/cases"
  for file in "$root"/examples/*.txt; do cat "$file"; printf '\0'; done > "$dir/inputs/samples.z"
  printf '%s\n' "capture-z.json maildparse parse -z --json samples.z" "capture-z maildparse parse -z samples.z" >> "$dir/cases"
  for file in "$root"/fuzz/corpus/overview/* "$root"/fuzz/corpus/body/*; do
    case $file in */overview/*) name=overview-$(basename "$file") ;; *) name=body-$(basename "$file") ;; esac
    tail -c +3 "$file" > "$dir/inputs/$name"
    echo "$name maildparse parse --json --quiet --${name%%-*} $name" >> "$dir/cases"
  done
  printf '%s\n' "time-0 maildparse time 0" "time-2040 maildparse time 1100000000" \
    "time-max maildparse time 4294967295" "example example" >> "$dir/cases"
}

# The command and the README's example built natively, against a platform
# library of our own, run on the cases: the device's outputs must be these.
system_native_outputs() { # system_native_outputs WORK
  local work=$1
  build_fwutils "$work/native-platform" gcc
  cmake -S "$root" -B "$work/native" -DCMAKE_BUILD_TYPE=MinSizeRel -DMAILDPARSE_TESTS=OFF \
    -DMAILDPARSE_PLATFORM_LIBS="$work/native-platform/libfwutils.so" -DMAILDPARSE_WERROR=ON >/dev/null
  cmake --build "$work/native" --parallel "$jobs" >/dev/null
  mkdir -p "$work/native-bin"
  ln -sf "$work/native/maildparse" "$work/native-bin/maildparse"
  gcc -std=c99 -Wall -Werror -I"$root/include" -o "$work/native-bin/example" "$work/example.c" \
    -L"$work/native" -lmaildparse -Wl,-rpath,"$work/native" -Wl,-rpath-link,"$work/native-platform"
  (cd "$work/cases-dir/inputs" && sh "$root/tests/system/run_cases.sh" "$work/native-bin" ../cases "$work/native-out")
}

# What GNU date says a daemon stamp is (the time base added modulo 2^32),
# as `maildparse time` prints it.
expected_time() { # expected_time STAMP
  date -u -d "@$((($1 + 1136073600) % 4294967296))" '+%s %Y-%m-%d %H:%M:%S UTC'
}

# The guide's qemu-system block NAME, the board's block before it, run in
# the source folder with BOARD, BOOT and FIRMWARE set, and CC the board's
# compiler (BOARD_CC here, as CMake would take CC for every build).
system_guide() { # system_guide NAME
  local blocks
  blocks=$(guide_block "$root/docs/integrating.md" qemu-system-board; guide_block "$root/docs/integrating.md" "qemu-system-$1")
  grep -q . <<<"$blocks" || { echo "docs/integrating.md has no block qemu-system-$1"; return 1; }
  (cd "$root" && CC=$BOARD_CC bash -euo pipefail -c "$blocks")
}

# Boots the root in $BOOT/root by the guide's boot block, its console in CONSOLE.
system_boot() { # system_boot CONSOLE
  local begun=$SECONDS
  timeout 1500 bash -c "$(declare -f system_guide guide_block); root=$root; system_guide boot" > "$1.raw" 2>&1 || true
  tr -d '\r' < "$1.raw" > "$1"
  echo "booted and powered off in $((SECONDS - begun)) s"
}

leg() { # leg mipsel|armhf|x86_64
  local arch=$1 libc triple gcc_prefix specs libdir
  case $arch in
    mipsel) libc=musl triple=mipsel-linux-musl gcc_prefix=mipsel-linux-gnu- ;;
    armhf) libc=musl triple=arm-linux-musleabihf gcc_prefix=arm-linux-gnueabihf- ;;
    x86_64) libc=uclibc triple=x86_64-linux-uclibc gcc_prefix= ;;
    *) echo "no system leg for $arch"; return 1 ;;
  esac
  case $libc in
    musl) specs=/usr/lib/$triple/musl-gcc.specs libdir=/usr/lib/$triple ;;
    uclibc) "$root/cmake/toolchains/build-uclibc.sh" x86_64
      specs=$sysroots/$triple/usr/lib/uclibc-gcc.specs libdir=$sysroots/$triple/lib ;;
  esac
  local work=$root/ci-trees/system-$arch flags
  flags=$(libc_flags "$specs")
  rm -rf "$work" && mkdir -p "$work"
  export FIRMWARE=$work/firmware STAGING=$work/staging
  section "the firmware's platform library and the integrating guide's commands, for $triple"
  build_fwutils "$FIRMWARE/usr/lib" "${gcc_prefix}gcc" $flags
  build_fwutils "$work/broken" "${gcc_prefix}gcc" $flags "$root/tests/platform_check/faults/break_append.c"
  firmware_build "$work/tree" "$triple"
  stage_libc "$FIRMWARE" "$specs" "$libc" "$libdir"
  section "the README's C example, from the staged sysroot with the package's flags only"
  guide_text README.md c-example > "$work/example.c"
  PKG_CONFIG_SYSROOT_DIR=$STAGING PKG_CONFIG_LIBDIR=$STAGING/usr/lib/pkgconfig bash -c \
    'echo "+ $1 $2 example.c $(pkg-config --cflags --libs maildparse)"
     "$1" $2 -std=c99 -Wall -Werror -o "$3/example" "$3/example.c" $(pkg-config --cflags --libs maildparse)' \
    _ "${gcc_prefix}gcc" "$flags" "$work"
  section "the guide's qemu-system commands for $arch, as written: packages, kernel, root, boot"
  export BOARD=$arch BOOT=$work/boot BOARD_CC="${gcc_prefix}gcc $flags"
  # The system legs run side by side; apt takes one of them at a time.
  mkdir -p "$root/ci-trees"
  flock "$root/ci-trees/apt.lock" bash -c "$(declare -f system_guide guide_block); root=$root
    system_guide packages && system_guide kernel" > "$work/packages.log" 2>&1 ||
    { cat "$work/packages.log"; echo "the guide's packages or kernel commands failed"; return 1; }
  ls "$BOOT"/boot/vmlinu*
  system_guide root
  system_boot "$work/guide-console.log"
  firmware_tree_tests system "$work/guide-tests" -DGUIDE_CONSOLE="$work/guide-console.log" ||
    { tail -n 40 "$work/guide-console.log"; return 1; }
  section "the device's root again, with the checks of tests/system/ as /init"
  local guest=$BOOT/root
  mkdir -p "$guest/sbin" "$guest/usr/share/system" "$guest/var/run" "$guest/expected" "$guest/broken/bin" "$guest/broken/lib"
  install -m 755 "$root/tests/system/init.sh" "$guest/init"
  install -m 644 "$root/tests/system/checks.sh" "$root/tests/system/run_cases.sh" "$guest/usr/share/system/"
  $BOARD_CC -std=c99 -O2 -o "$guest/sbin/maild" "$root/tests/launcher/sandbox_daemon.c"
  install -m 755 "$work/example" "$guest/usr/bin/example"
  # A broken image beside the real one: the check finds its library by its runpath, as on a device.
  cp "$FIRMWARE/usr/bin/maildparse-platform-check" "$guest/broken/bin/"
  cp "$FIRMWARE/usr/lib/libmaildparse.so.1" "$work/broken/libfwutils.so" "$guest/broken/lib/"
  system_cases "$work/cases-dir"
  cp -r "$work/cases-dir/inputs" "$work/cases-dir/cases" "$guest/"
  local stamp
  for stamp in 0 1011410048 1100000000 4294967295; do expected_time "$stamp" > "$guest/expected/time-$stamp"; done
  echo "image files: $(cd "$FIRMWARE" && find . -type f | sort | tr '\n' ' ')"
  section "the native build's outputs on the same cases"
  system_native_outputs "$work"
  section "booting again, by the guide's boot commands, the clock at 2040-06-01"
  system_boot "$work/console.log"
  echo "initramfs: $(stat -c %s "$BOOT/initrd.gz") bytes"
  grep -aE '^(KERNEL|RESULT|CHECK|BROKEN|RECORD) ' "$work/console.log" || true
  firmware_tree_tests system "$work/device-tests" -DCONSOLE="$work/console.log" -DNATIVE_OUTPUTS="$work/native-out" ||
    { tail -n 40 "$work/console.log"; return 1; }
}
