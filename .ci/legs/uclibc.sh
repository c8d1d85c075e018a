# SPDX-License-Identifier: MIT
# uClibc-ng built from Debian's source, with CMake and without; its 32-bit time_t refused on MIPS
# variants: x86_64 mips
# minutes: 2

needs() { # needs [VARIANT...]
  echo /usr/src/uClibc-ng-1.0.35.tar.xz uclibc-source
  echo flock util-linux
  echo xz xz-utils
  case $1 in
    x86_64)
      echo python3 python3
      echo pkg-config pkgconf
      echo qemu-x86_64 qemu-user
      testing_needs ;;
    mips)
      echo mips-linux-gnu-g++ g++-mips-linux-gnu ;;
  esac
}

# A copy of SYSROOT in DIR names no path of the original and links
# nowhere outside itself; gcc builds with it alone, and the program runs.
sysroot_moves() { # sysroot_moves SYSROOT DIR
  local from=$1 dir=$2 to=$2/sysroot
  section "uClibc-ng's sysroot, moved"
  rm -rf "$dir" && mkdir -p "$dir"
  cp -a "$from" "$to"
  if grep -rlIF "$from" "$to"; then echo "the sysroot names where it was built"; return 1; fi
  if find "$to" -type l -lname '/*' | grep .; then echo "the sysroot links outside itself"; return 1; fi
  printf '#include <linux/limits.h>\n#include <stdio.h>\nint main(void) { printf("PATH_MAX %%d\\n", PATH_MAX); return 0; }\n' > "$dir/moved.c"
  # Every header and every file linked from the copy, or gcc's own.
  TMPDIR=$dir gcc $(libc_flags "$to/usr/lib/uclibc-gcc.specs") -H -Wl,--trace -o "$dir/moved" "$dir/moved.c" > "$dir/used" 2>&1
  sed -n 's/^\.* //p; /\.\(o\|a\|so[.0-9]*\)$/p' "$dir/used" | sed 's/^\(.*\)(.*)$/\1/' | sort -u > "$dir/files"
  if grep -v -e "^$to/" -e '^/usr/lib/gcc/' -e "^$dir/" "$dir/files"; then
    echo "gcc took these from outside the moved sysroot"; return 1
  fi
  # What was read must be there: a list that parsed to nothing would pass the test above.
  grep -qx "$to/usr/include/stdio.h" "$dir/files" && grep -qx "$to/usr/lib/crti.o" "$dir/files" ||
    { echo "gcc's trace names neither the copy's stdio.h nor its crti.o"; return 1; }
  echo "$(wc -l < "$dir/files") headers and files, all from the moved sysroot or gcc's own"
  qemu-x86_64 -L "$to" "$dir/moved"
}

leg() {
  local arch=$1 triple=$1-linux-uclibc
  case $arch in
    x86_64)
      section "uClibc-ng from Debian's source"
      "$root/cmake/toolchains/build-uclibc.sh" x86_64
      sysroot_moves "$sysroots/$triple" "$root/ci-trees/uclibc-moved"
      # Its programs ask for the device's /lib/ld64-uClibc.so.0: here they run from the image under qemu-user.
      libc_leg uclibc "$arch" "$triple" "" "" qemu-x86_64 "" "$sysroots/$triple/usr/lib/uclibc-gcc.specs" \
        /lib/ld64-uClibc.so.0 "$sysroots/$triple/lib"
      # The loader and the C library from the sysroot; the image's libraries found by $ORIGIN alone.
      without_cmake "$triple" "" "$(libc_flags "$sysroots/$triple/usr/lib/uclibc-gcc.specs")" UCLIBC ld64-uClibc \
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
