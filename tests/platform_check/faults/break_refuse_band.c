/* SPDX-License-Identifier: MIT */
/* An allocator whose pool of the sizes from 1000 to 1099 bytes is always empty. */
/*
 * fails: dmalloc-sizes
 * meaning: the library fails on replies that it could parse: the platform refuses what memory holds
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

void *slab_dmalloc(size_t size, const char *file, int line) {
    (void)file;
    (void)line;
    if (size >= 1000 && size < 1100)
        return NULL;
    return fwutils_dmalloc(size);
}
