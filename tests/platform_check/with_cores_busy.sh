#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command with a spinning process on every core, as on a loaded
# device, and gives its exit status: with_cores_busy.sh COMMAND [ARG...]
cores=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1)
spinners=""
i=0
while [ "$i" -lt "$cores" ]; do
  (while :; do :; done) >/dev/null 2>&1 </dev/null &
  spinners="$spinners $!"
  i=$((i + 1))
done
sleep 1 # until every spinner runs
"$@"
status=$?
kill $spinners 2>/dev/null
exit "$status"
