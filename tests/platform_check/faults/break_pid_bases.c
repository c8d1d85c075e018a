/* SPDX-License-Identifier: MIT */
/* A pid-file reader that takes 0123 as octal and 0x1f as hex. */
/*
 * fails: pid-octal
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

int pidfile_read(const char *path) {
    long long pid = 0;
    return fwutils_pid_in(path, "%lli", &pid) == 1 ? fwutils_pid_judged(pid) : 0;
}
