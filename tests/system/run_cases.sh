#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs each case of CASES ("NAME PROGRAM ARGUMENT..." a line, PROGRAM in
# BIN, in the current folder) into OUT/NAME: standard output and error, then
# "status N". The same script runs in the booted device and natively, so that
# both sides run the same commands the same way. Programs go by their path
# and OUT is made by a plain mkdir: a busybox with a 32-bit time_t cannot
# stat the files of a device whose clock is past 2038.
#   run_cases.sh BIN CASES OUT
bin=$1 cases=$2 out=$3
mkdir "$out" 2>/dev/null
while read -r name program arguments; do
  [ -n "$name" ] || continue
  # shellcheck disable=SC2086 # the arguments are words
  "$bin/$program" $arguments > "$out/$name" 2>&1
  echo "status $?" >> "$out/$name"
done < "$cases"
