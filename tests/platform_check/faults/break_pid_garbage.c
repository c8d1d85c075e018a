/* SPDX-License-Identifier: MIT */
/* A pid-file reader that takes a file of no number for a running daemon. */
/*
 * fails: pid-garbage
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

int pidfile_read(const char *path) {
    long long pid = 0;
    const int read = fwutils_pid_in(path, "%lld", &pid);
    if (read == 0)
        return 1;
    return read == 1 ? fwutils_pid_judged(pid) : 0;
}
