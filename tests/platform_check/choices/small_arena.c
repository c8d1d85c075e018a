/* SPDX-License-Identifier: MIT */
/* A heap with no block over 512 KiB. */
#include "fwutils_parts.h"

#include <stdlib.h>

void *fwutils_allocate(size_t size) {
    return size > 512 * 1024 ? NULL : malloc(size);
}
