# SPDX-License-Identifier: MIT
# every source file of the library: all of its lines and 95% of its branches, by the coverage presets
# minutes: 7

needs() {
  testing_needs
  echo gcov gcc
}

leg() {
  # The counts of the tests alone, not of what ran while building.
  cmake --preset coverage && cmake --build --preset coverage
  find build-coverage -name '*.gcda' -delete
  ctest --preset coverage | grep -v "Passed"
  local source report lines branches gated=0
  for source in "$root"/src/*.cpp; do
    source=$(basename "$source")
    report=$(cd build-coverage && gcov -b "CMakeFiles/maildparse.dir/src/$source.gcda" 2>/dev/null |
      grep -A4 "src/$source'")
    echo "$report"
    lines=$(sed -n 's/^Lines executed:\([0-9.]*\)%.*/\1/p' <<<"$report")
    branches=$(sed -n 's/^Taken at least once:\([0-9.]*\)%.*/\1/p' <<<"$report")
    [ -n "$lines" ] || { echo "no coverage of $source"; return 1; }
    awk -v l="$lines" -v b="${branches:-100}" -v f="$source" \
      'BEGIN { if (l < 100 || b < 95) { print f ": coverage below 100% of lines or 95% of branches"; exit 1 } }'
    gated=$((gated + 1))
  done
  echo "$gated source files held to the gate"
}
