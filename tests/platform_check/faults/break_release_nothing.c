/* SPDX-License-Identifier: MIT */
/* An allocator that never takes a block back. */
/*
 * fails: release-reuses
 */
#include "firmware_utils.h"

void slab_cbcontext_free(void *block, const char *file, int line) {
    (void)block;
    (void)file;
    (void)line;
}
