/* SPDX-License-Identifier: MIT */
/* An allocator that never gives back a block under 256 bytes. */
/*
 * fails: release-reuses
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

void slab_cbcontext_free(void *block, const char *file, int line) {
    (void)file;
    (void)line;
    if (fwutils_block_size(block) >= 256)
        fwutils_release(block);
}
