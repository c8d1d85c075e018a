/* SPDX-License-Identifier: MIT */
/* A pid-file reader that never asks whether the process runs. */
/*
 * fails: pid-ended
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <limits.h>

int pidfile_read(const char *path) {
    long long pid = 0;
    if (fwutils_pid_in(path, "%lld", &pid) != 1 || pid <= 0 || pid > INT_MAX)
        return 0;
    return fwutils_is_zombie((pid_t)pid) ? 0 : (int)pid;
}
