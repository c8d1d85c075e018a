# SPDX-License-Identifier: MIT
# the unit tests under ThreadSanitizer, built by the workflow preset tsan
# minutes: 1

needs() {
  testing_needs
}

leg() {
  cmake --workflow --preset tsan
  TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/unit_tests --gtest_brief=1
}
