/* SPDX-License-Identifier: MIT */
/* A pid-file reader that takes a process of another user (kill's EPERM) for none. */
/*
 * fails: pid-other-user
 */
#define _POSIX_C_SOURCE 200809L /* kill in C99 */

#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <signal.h>

int pidfile_read(const char *path) {
    const int pid = fwutils_pidfile_read(path);
    return pid > 0 && kill(pid, 0) == 0 ? pid : 0;
}
