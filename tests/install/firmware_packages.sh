#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Buildroot and OpenWrt packages of contrib/, evaluated by GNU make over
# small stand-ins for the build systems' own macros: the project is
# configured with the options each passes (an option it does not know
# fails), built, installed as each installs it, and each image and staging
# tree is held to what it must and must not hold.
# Usage: firmware_packages.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1 work=$2
rm -rf "$work" && mkdir -p "$work"
# A plain platform library, as the firmware's package stages it, built by
# the compiler that the packages' builds take.
platform_dir=$work/platform
mkdir -p "$platform_dir"
"${CC:-cc}" -shared -fPIC -O2 -std=c99 -I"$source_dir/platform" -Wl,-soname,libfwutils.so -o "$platform_dir/libfwutils.so" \
  "$source_dir/tests/firmware/fwutils.c" "$source_dir/tests/firmware/fwutils_lists.c"
platform=$platform_dir/libfwutils.so

fail() { echo "FAIL: $*" >&2; exit 1; }

# Configures SOURCE_DIR into BUILD with ARGS..., failing on options the project does not use.
configure_and_build() { # configure_and_build BUILD ARGS...
  local build=$1
  shift
  cmake -S "$source_dir" -B "$build" "$@" > "$build.log" 2>&1 || { cat "$build.log"; fail "configure failed"; }
  if grep -A8 'Manually-specified variables were not used' "$build.log"; then
    fail "a package passes an option that the project does not know"
  fi
  cmake --build "$build" --parallel > "$build.build.log" 2>&1 || { cat "$build.build.log"; fail "build failed"; }
}

# Each of PATHS must be in (+PATH) or missing from (-PATH) the tree ROOT.
expect_tree() { # expect_tree ROOT [+|-]PATH...
  local root=$1 entry
  shift
  for entry in "$@"; do
    case $entry in
      +*) [ -e "$root/${entry#+}" ] || fail "$root lacks ${entry#+}" ;;
      -*) [ ! -e "$root/${entry#-}" ] || fail "$root holds ${entry#-}, which it must not" ;;
    esac
  done
  echo "$(basename "$root"): $(cd "$root" && find . \( -type f -o -type l \) | sort | tr '\n' ' ')"
}

# The -D options of a package's make variable, one a line, quotes removed.
options_of() { tr ' ' '\n' | sed -n 's/^\(-D[A-Za-z_]*=\)"\{0,1\}\([^"]*\)"\{0,1\}$/\1\2/p'; }

buildroot() {
  local stubs=$work/buildroot-stubs
  mkdir -p "$stubs"
  # Buildroot's helpers that the package uses, and the target's steps run on their own.
  cat > "$stubs/Makefile" <<'EOF'
empty :=
space := $(empty) $(empty)
define sep


endef
qstrip = $(strip $(subst ",,$(1)))
cmake-package =
include $(BR2_EXTERNAL_MAILDPARSE_PATH)/external.mk
conf-opts:
	@echo '$(MAILDPARSE_CONF_OPTS)'
install-target:
	$(MAILDPARSE_INSTALL_TARGET_CMDS)
EOF
  local make_args=(-s -f "$stubs/Makefile" BR2_EXTERNAL_MAILDPARSE_PATH="$source_dir/contrib/buildroot"
    BR2_PACKAGE_MAILDPARSE=y BR2_PACKAGE_MAILDPARSE_COMMAND=y BR2_PACKAGE_MAILDPARSE_PLATFORM_CHECK=y
    BR2_PACKAGE_MAILDPARSE_PLATFORM_LIBS="\"$platform\"" BR2_PACKAGE_MAILDPARSE_PLATFORM_PACKAGE='"fwutils"')
  local options
  mapfile -t options < <(make "${make_args[@]}" conf-opts | options_of)
  echo "buildroot passes: ${options[*]}"
  [ ${#options[@]} -ge 3 ] || fail "the Buildroot package passes no options"
  # What Buildroot's cmake-package passes to every package, beside the package's own.
  configure_and_build "$work/buildroot-build" -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_BUILD_TYPE=MinSizeRel -DBUILD_TESTING=OFF -DBUILD_SHARED_LIBS=ON "${options[@]}"
  DESTDIR=$work/buildroot-staging cmake --install "$work/buildroot-build" > /dev/null
  make "${make_args[@]}" install-target TARGET_MAKE_ENV= BR2_CMAKE=cmake \
    TARGET_DIR="$work/buildroot-target" MAILDPARSE_BUILDDIR="$work/buildroot-build" > /dev/null
  expect_tree "$work/buildroot-target" +usr/lib/libmaildparse.so.1 +usr/bin/maildparse \
    +usr/bin/maildparse-platform-check -usr/include -usr/lib/pkgconfig -usr/lib/cmake -usr/share/man \
    -usr/share/maildparse -usr/lib/libmaildparse.so
  expect_tree "$work/buildroot-staging" +usr/include/maildparse.h +usr/lib/pkgconfig/maildparse.pc \
    +usr/lib/libmaildparse.so
}

openwrt() {
  local stubs=$work/openwrt-stubs package=$work/openwrt/maildparse
  mkdir -p "$stubs" "$package"
  cp "$source_dir/contrib/openwrt/maildparse/Makefile" "$package/"
  ln -s "$source_dir" "$package/src"
  : > "$stubs/rules.mk"
  : > "$stubs/cmake.mk"
  # OpenWrt's install helpers, and each package's install run into a folder of its name.
  cat > "$stubs/package.mk" <<'EOF'
INSTALL_DIR := install -d -m0755
INSTALL_BIN := install -m0755
CP := cp -fpR
BuildPackage = $(eval PACKAGES += $(1))
EOF
  cat >> "$package/Makefile" <<'EOF'
cmake-options:
	@echo '$(CMAKE_OPTIONS)'
install-all:
	$(call Build/InstallDev,$(OUT)/staging)
	$(foreach package,$(PACKAGES),$(call Package/$(package)/install,$(OUT)/$(package))$(sep))
define sep


endef
EOF
  local make_args=(-s -C "$package" TOPDIR="$stubs" INCLUDE_DIR="$stubs")
  local options
  mapfile -t options < <(make "${make_args[@]}" cmake-options | options_of)
  echo "openwrt passes: ${options[*]}"
  [ ${#options[@]} -ge 3 ] || fail "the OpenWrt package passes no options"
  # What OpenWrt's cmake.mk passes to every package, beside the package's own;
  # the library named is found in the folder that stands for the staging tree.
  configure_and_build "$work/openwrt-build" -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_BUILD_TYPE=MinSizeRel -DMAILDPARSE_PLATFORM_DIR="$platform_dir" "${options[@]}"
  DESTDIR=$work/openwrt-install cmake --install "$work/openwrt-build" > /dev/null
  make "${make_args[@]}" install-all PKG_INSTALL_DIR="$work/openwrt-install" OUT="$work/openwrt-out" > /dev/null
  expect_tree "$work/openwrt-out/libmaildparse" +usr/lib/libmaildparse.so.1 -usr/lib/libmaildparse.so -usr/include
  expect_tree "$work/openwrt-out/maildparse" +usr/bin/maildparse
  expect_tree "$work/openwrt-out/maildparse-platform-check" +usr/bin/maildparse-platform-check
  expect_tree "$work/openwrt-out/staging" +usr/include/maildparse.h +usr/lib/pkgconfig/maildparse.pc \
    +usr/lib/libmaildparse.so +usr/lib/cmake/maildparse/maildparseConfig.cmake
}

buildroot
openwrt
echo "both packages configure, build and install as their build systems do"
