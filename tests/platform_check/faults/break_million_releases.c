/* SPDX-License-Identifier: MIT */
/* An allocator whose table of released blocks is full after a million: no more come back. */
/*
 * fails: dmalloc-millions
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

void slab_cbcontext_free(void *block, const char *file, int line) {
    (void)file;
    (void)line;
    static unsigned long releases;
    if (__atomic_add_fetch(&releases, 1, __ATOMIC_RELAXED) <= 1000000)
        fwutils_release(block);
}
