/* SPDX-License-Identifier: MIT */
/* A device whose kernel ends a process that asks for 1 MiB, as the
 * out-of-memory killer does on a full device. */
/*
 * says: not judged: probe: the platform hands out blocks for long texts: the device ran out of memory
 */
#define _POSIX_C_SOURCE 200809L /* SIGKILL in C99 */

#include "fwutils_parts.h"

#include <signal.h>
#include <stdlib.h>

void *fwutils_allocate(size_t size) {
    if (size >= 1 << 20)
        raise(SIGKILL);
    return malloc(size);
}
