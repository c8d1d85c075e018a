/* SPDX-License-Identifier: MIT */
/* A pid-file reader that looks at the folder first, by cutting the path at its last slash for a while. */
/*
 * fails: pid-running
 * meaning: the library crashes when it starts the daemon: it gives the pid file's path from memory that cannot be written
 * says: writing into the path it was given
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <string.h>

int pidfile_read(const char *path) {
    char *slash = strrchr((char *)path, '/');
    if (slash) {
        *slash = '\0';
        *slash = '/';
    }
    return fwutils_pidfile_read(path);
}
