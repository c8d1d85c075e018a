/* SPDX-License-Identifier: MIT */
/* A pid-file reader that takes a negative pid, a process group to kill, for a daemon. */
/*
 * fails: pid-negative
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

int pidfile_read(const char *path) {
    long long pid = 0;
    if (fwutils_pid_in(path, "%lld", &pid) != 1)
        return 0;
    return pid < 0 ? 1 : fwutils_pid_judged(pid);
}
