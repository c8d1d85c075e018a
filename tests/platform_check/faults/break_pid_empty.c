/* SPDX-License-Identifier: MIT */
/* A pid-file reader that takes an empty file for a running daemon. */
/*
 * fails: pid-empty
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <stdio.h>

int pidfile_read(const char *path) {
    long long pid = 0;
    const int read = fwutils_pid_in(path, "%lld", &pid);
    if (read == EOF)
        return 1;
    return read == 1 ? fwutils_pid_judged(pid) : 0;
}
