/* SPDX-License-Identifier: MIT */
/* An allocator whose size class table has a wrong row between the powers
 * of two: those blocks are 32 bytes short, so the next one overlaps them. */
/*
 * fails: dmalloc-sizes
 * meaning: the library's records overlap: wrong texts, or a crash
 * says: inside a live block
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"
#include "sizes.h"

void *slab_dmalloc(size_t size, const char *file, int line) {
    (void)file;
    (void)line;
    if (size >= 200 && size <= 4000 && !beside_a_power(size))
        size -= 32;
    return fwutils_dmalloc(size);
}
