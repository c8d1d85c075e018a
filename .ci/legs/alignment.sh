# SPDX-License-Identifier: MIT
# every test for 32-bit ARM under qemu-user, trapping on a misaligned access, by the workflow preset alignment
# minutes: 14

needs() {
  testing_needs
  echo arm-linux-gnueabihf-g++ g++-arm-linux-gnueabihf
  echo qemu-arm qemu-user
  echo /usr/src/googletest/CMakeLists.txt googletest
}

leg() {
  cmake --workflow --preset alignment
}
