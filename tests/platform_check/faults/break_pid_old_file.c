/* SPDX-License-Identifier: MIT */
/* A pid-file reader that takes a file older than an hour for one left by a crash. */
/*
 * fails: pid-old-file
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <sys/stat.h>
#include <time.h>

int pidfile_read(const char *path) {
    struct stat status;
    if (stat(path, &status) == 0 && status.st_mtime < time(NULL) - 3600)
        return 0;
    return fwutils_pidfile_read(path);
}
