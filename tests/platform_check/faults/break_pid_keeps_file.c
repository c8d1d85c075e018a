/* SPDX-License-Identifier: MIT */
/* A pid-file reader that leaves the file open. */
/*
 * fails: pid-reads-close
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <stdio.h>

int pidfile_read(const char *path) {
    (void)fopen(path, "r");
    return fwutils_pidfile_read(path);
}
