/* SPDX-License-Identifier: MIT */
/* An allocator that hands out half the size asked. */
/*
 * fails: dmalloc-sizes
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

void *slab_dmalloc(size_t size, const char *file, int line) {
    (void)file;
    (void)line;
    return fwutils_dmalloc(size / 2);
}
