#!/bin/sh
# SPDX-License-Identifier: MIT
# The checks on the booted device, each a console line
# "RESULT NAME pass|FAIL DETAIL", and an "MD5 HASH CASE" line for each
# output, for the host to hold to a native build's. Busybox's time_t may
# have 32 bits, and the device's files have times past 2038: nothing here
# stats a file (no lookup on PATH, no test -e, no mkdir -p); files are opened.
result() { # result NAME STATUS DETAIL
  if [ "$2" -eq 0 ]; then echo "RESULT $1 pass $3"; else echo "RESULT $1 FAIL $3"; fi
}
seconds_up() { cut -d' ' -f1 /proc/uptime; }
exists() { cat "$1" > /dev/null 2>&1; }

out=$(/usr/bin/clock2040 2>&1)
result clock $? "$out"
echo "KERNEL $(uname -r) $(uname -m)"

begin=$(seconds_up)
/usr/bin/maildparse-platform-check > /tmp/check.out 2>&1
status=$?
seconds=$(awk -v a="$begin" -v b="$(seconds_up)" 'BEGIN { printf "%.1f", b - a }')
grep -A3 '^FAILED' /tmp/check.out | sed 's/^/CHECK /'
grep -E '^(the platform judged|memory|not judged): ' /tmp/check.out | sed 's/^/CHECK /'
echo "CHECK the board: $(grep -E '^(MemTotal|MemAvailable):' /proc/meminfo | tr -s ' ' | tr '\n' ' ')"
result platform-check "$status" "$(tail -n 1 /tmp/check.out), ${seconds} s"

/broken/bin/maildparse-platform-check > /tmp/broken.out 2>&1
status=$?
grep '^FAILED' /tmp/broken.out | sed 's/^/BROKEN /'
grep -q '^FAILED: append-at-end: ' /tmp/broken.out && [ "$status" -eq 1 ]
result broken-platform-named $? "status $status, $(tail -n 1 /tmp/broken.out)"

cd /inputs || exit 1
sh /usr/share/system/run_cases.sh /usr/bin /cases /tmp/out
(cd /tmp/out && md5sum *) | sed 's/^/MD5 /'
result cases-run 0 "$(grep -c . /cases) cases"

for expected in /expected/time-*; do
  stamp=${expected#/expected/time-}
  /usr/bin/maildparse time "$stamp" > /tmp/time 2>&1
  cmp -s /tmp/time "$expected"
  result "time-$stamp" $? "$(cat /tmp/time)"
done

out=$(/usr/bin/example 2>&1)
result example $? "$(echo "$out" | tail -n 1)"

# maild_start for real, through the command, with a recording daemon at
# /sbin/maild and a descriptor held open that the daemon must not get.
pid_after() { # pid_after OLD: the pid file's pid once it names another than OLD
  i=0
  while [ $i -lt 100 ]; do
    pid=$(cat /var/run/maild.pid 2>/dev/null)
    if [ -n "$pid" ] && [ "$pid" != "$1" ]; then echo "$pid"; return 0; fi
    usleep 100000
    i=$((i + 1))
  done
  return 1
}
record_holds() { # record_holds PID ARGUMENT...: arguments, /dev/null on 0-2, nothing else open, init its parent
  daemon=$1
  record=/var/run/maild-$daemon.record
  shift
  sed 's/^/RECORD /' "$record"
  [ "$(grep '^arg ' "$record")" = "$(for argument in "$@"; do echo "arg $argument"; done)" ] &&
    [ "$(grep '^std ' "$record")" = "$(printf 'std %s /dev/null rw\n' 0 1 2)" ] &&
    ! grep -q '^fd ' "$record" &&
    [ "$(awk '{ print $4 }' "/proc/$daemon/stat")" = 1 ]
}
started() { # started EXPECTED_OUTPUT ARGUMENT...
  expected=$1
  shift
  out=$(/usr/bin/maildparse start "$@" 2>&1)
  status=$?
  [ "$status" -eq 0 ] && [ "$out" = "$expected" ]
}
exec 7< /init
started "maild launch requested"
result start-launch $? "status $status: $out"
first=$(pid_after "")
result start-daemon-up $? "pid ${first:-none}"
record_holds "$first" maild
result start-detached-descriptors $? "pid $first"
started "maild is already running; nothing was started"
result start-pid-file-honoured $? "status $status: $out"
kill "$first"
i=0
while exists "/proc/$first/stat" && [ $i -lt 100 ]; do usleep 100000; i=$((i + 1)); done
exists /var/run/maild.pid
result start-pid-file-stale $? "the daemon is gone, its pid file stays"
started "maild launch requested" --debug
result start-stale-relaunched $? "status $status: $out"
second=$(pid_after "$first")
record_holds "$second" maild -m -Derror -Dinfo -Dpop3lib
result start-debug-arguments $? "pid ${second:-none}"
exec 7<&-
