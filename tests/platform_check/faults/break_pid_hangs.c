/* SPDX-License-Identifier: MIT */
/* A pid-file reader that waits for the daemon to write its pid into an empty file. */
/*
 * fails: pid-empty
 * meaning: the library can hang on this platform, where it makes these calls
 * says: made no progress for 1 s in pidfile_read
 * arguments: --timeout=1
 */
#define _POSIX_C_SOURCE 200809L /* pause in C99 */

#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <stdio.h>
#include <unistd.h>

int pidfile_read(const char *path) {
    long long pid = 0;
    const int read = fwutils_pid_in(path, "%lld", &pid);
    while (read == EOF)
        pause();
    return read == 1 ? fwutils_pid_judged(pid) : 0;
}
