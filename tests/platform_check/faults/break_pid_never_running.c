/* SPDX-License-Identifier: MIT */
/* A pid-file reader that never finds the daemon running. */
/*
 * fails: pid-running
 */
#include "firmware_utils.h"

int pidfile_read(const char *path) {
    (void)path;
    return 0;
}
