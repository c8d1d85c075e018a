# SPDX-License-Identifier: MIT
# the README's test command, the sandbox test it must run, the check's cost and its table, and the quick start, each as written
# minutes: 5

needs() {
  testing_needs
}

leg() {
  section "README test command"
  guide_run "$root" README.md test-command
  section "the launcher's sandbox test ran, not skipped"
  ctest --test-dir build -R '^launcher_sandbox$' --output-on-failure | tee "$logs/sandbox.log"
  grep -q 'launcher_sandbox \.*  *Passed' "$logs/sandbox.log" ||
    { echo "launcher_sandbox did not pass here; it must run where CI runs"; return 1; }
  section "the platform check's cost, held to its figures, and the README's table to them"
  check_cost_holds "x86-64, glibc" build/maildparse-platform-check
  bash "$root/docs/figures/check_cost.sh" shown
  section "README quick start: the library and the command, no test"
  local tree=$root/ci-trees/quick-start
  fresh_tree "$tree"
  guide_run "$tree" README.md quick-start
  [ -x "$tree/build/maildparse" ] && [ ! -e "$tree/build/tests" ] && [ ! -e "$tree/build/maildparse-platform-check" ] ||
    { echo "the quick start must build the command, and neither the tests nor the platform check"; return 1; }
}
