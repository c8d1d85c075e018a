/* SPDX-License-Identifier: MIT */
/* An allocator that keeps sizes in 24 bits, as a small allocator's header
 * has them: past 16 MiB they wrap. */
/*
 * fails: dmalloc-sizes
 * meaning: the library's records are written past the blocks they are given: a crash, or damaged records
 * says: writing over the block it gave
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

void *slab_dmalloc(size_t size, const char *file, int line) {
    (void)file;
    (void)line;
    return fwutils_dmalloc(size & 0xffffff);
}
