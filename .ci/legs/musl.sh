# SPDX-License-Identifier: MIT
# the firmware path against musl, held to a glibc build
# variants: x86_64 arm mipsel mips
# minutes: 1

needs() { # needs [VARIANT...]
  echo python3 python3
  echo pkg-config pkgconf
  testing_needs
  case $1 in
    x86_64)
      echo /usr/lib/x86_64-linux-musl/musl-gcc.specs musl-dev ;;
    arm)
      echo arch armhf
      echo /usr/lib/arm-linux-musleabihf/musl-gcc.specs musl-dev:armhf
      echo arm-linux-gnueabihf-g++ g++-arm-linux-gnueabihf
      echo qemu-arm qemu-user ;;
    mipsel)
      echo arch mipsel
      echo /usr/lib/mipsel-linux-musl/musl-gcc.specs musl-dev:mipsel
      echo mipsel-linux-gnu-g++ g++-mipsel-linux-gnu
      echo qemu-mipsel qemu-user ;;
    mips)
      echo mips-linux-gnu-g++ g++-mips-linux-gnu
      echo qemu-mips qemu-user
      echo dpkg-source dpkg-dev
      echo prepare musl_for_mips ;;
  esac
}

leg() {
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
