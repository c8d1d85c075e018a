# SPDX-License-Identifier: MIT
# installing, and both consumer recipes and the C example, as the README writes them
# minutes: 1

needs() {
  testing_needs
}

leg() {
  local tree=$root/ci-trees/install
  fresh_tree "$tree"
  guide_run "$tree" README.md install
  local pc libdir app=$tree/app
  pc=$(find "$tree/stage" -name maildparse.pc)
  libdir=$(dirname "$(dirname "$pc")")
  mkdir -p "$app"
  consumer_project "$app"
  PKG_CONFIG_SYSROOT_DIR=$tree/stage PKG_CONFIG_PATH=$(dirname "$pc") guide_run "$app" README.md install-pkg-config
  LD_LIBRARY_PATH=$libdir "$app/a.out"
  cmake -S "$app" -B "$app/build" -DCMAKE_PREFIX_PATH="$tree/stage/usr"
  cmake --build "$app/build"
  "$app/build/app"
  # The README's C example, as a user copies it, against the installed tree.
  guide_text README.md c-example > "$app/example.c"
  [ -s "$app/example.c" ] || { echo "the README has no C example"; return 1; }
  PKG_CONFIG_SYSROOT_DIR=$tree/stage PKG_CONFIG_PATH=$(dirname "$pc") bash -c \
    'cc -std=c99 -Wall -Wextra -Werror -o "$1/example" "$1/example.c" $(pkg-config --cflags --libs maildparse)' _ "$app"
  LD_LIBRARY_PATH=$libdir "$app/example"
}
