#!/bin/busybox sh
# SPDX-License-Identifier: MIT
# The booted device's first process: mounts what a device has, runs the
# checks as its child (waiting, it reaps the daemons that they orphan and
# stop, as a device's init does), then powers off.
/bin/busybox --install -s /bin
export PATH=/usr/bin:/usr/sbin:/bin:/sbin TMPDIR=/tmp
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
echo; echo "GUEST START" # a line of its own after the firmware's screen codes
sh /usr/share/system/checks.sh
echo "GUEST DONE"
poweroff -f
