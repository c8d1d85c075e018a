# SPDX-License-Identifier: MIT
# the guide's commands without CMake, for MIPS with glibc and ARM with musl
# minutes: 1

needs() {
  echo pkg-config pkgconf
  echo mips-linux-gnu-g++ g++-mips-linux-gnu
  echo arm-linux-gnueabihf-g++ g++-arm-linux-gnueabihf
  echo arch armhf
  echo /usr/lib/arm-linux-musleabihf/musl-gcc.specs musl-dev:armhf
  echo qemu-mips qemu-user
}

leg() {
  without_cmake mips-linux-gnu mips-linux-gnu- "" GLIBC "" qemu-mips -L /usr/mips-linux-gnu
  without_cmake arm-linux-musleabihf arm-linux-gnueabihf- -specs=/usr/lib/arm-linux-musleabihf/musl-gcc.specs \
    MUSL ld-musl-armhf qemu-arm
}
