/* SPDX-License-Identifier: MIT */
/* A heap whose memory is exhausted at every 23rd allocation. */
#include "fwutils_parts.h"

#include <stdlib.h>

void *fwutils_allocate(size_t size) {
    static unsigned long calls;
    return __atomic_add_fetch(&calls, 1, __ATOMIC_RELAXED) % 23 == 0 ? NULL : malloc(size);
}
