/* SPDX-License-Identifier: MIT */
/* A pid-file reader that takes pid 0, which kill reaches as the caller's group, for a daemon. */
/*
 * fails: pid-zero
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

int pidfile_read(const char *path) {
    long long pid = 0;
    if (fwutils_pid_in(path, "%lld", &pid) != 1)
        return 0;
    return pid == 0 ? 1 : fwutils_pid_judged(pid);
}
