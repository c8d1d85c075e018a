/* SPDX-License-Identifier: MIT */
/* A pid-file reader that takes a missing file for a running daemon. */
/*
 * fails: pid-missing
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

int pidfile_read(const char *path) {
    long long pid = 0;
    const int read = fwutils_pid_in(path, "%lld", &pid);
    if (read == -2)
        return 1;
    return read == 1 ? fwutils_pid_judged(pid) : 0;
}
