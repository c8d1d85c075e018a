/* SPDX-License-Identifier: MIT */
/* A pid-file reader that asks kill alone, which reaches an ended process not yet collected. */
/*
 * fails: pid-zombie
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <limits.h>

int pidfile_read(const char *path) {
    long long pid = 0;
    if (fwutils_pid_in(path, "%lld", &pid) != 1 || pid <= 0 || pid > INT_MAX)
        return 0;
    return fwutils_exists((pid_t)pid) ? (int)pid : 0;
}
