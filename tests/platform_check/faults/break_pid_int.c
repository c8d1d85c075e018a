/* SPDX-License-Identifier: MIT */
/* A pid-file reader that takes a number past INT_MAX as the int it wraps to. */
/*
 * fails: pid-past-int
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

int pidfile_read(const char *path) {
    long long pid = 0;
    if (fwutils_pid_in(path, "%lld", &pid) != 1 || pid <= 0)
        return 0;
    return fwutils_exists((pid_t)pid) && !fwutils_is_zombie((pid_t)pid) ? (int)pid : 0;
}
