# SPDX-License-Identifier: MIT
# the guide's preset lines for MIPS and ARM: every test under qemu-user, and the check's cost
# variants: mips arm
# minutes: 12

needs() { # needs [VARIANT...]
  testing_needs
  echo qemu-mips qemu-user
  echo /usr/src/googletest/CMakeLists.txt googletest
  case $1 in
    mips)
      echo mips-linux-gnu-g++ g++-mips-linux-gnu ;;
    arm)
      echo arm-linux-gnueabihf-g++ g++-arm-linux-gnueabihf ;;
  esac
}

leg() {
  guide_run "$root" docs/integrating.md "cross-$1"
  local triple=mips-linux-gnu
  [ "$1" = arm ] && triple=arm-linux-gnueabihf
  check_cost_holds "$triple, glibc" "qemu-$1" -L "/usr/$triple" "build-$1/maildparse-platform-check"
}
