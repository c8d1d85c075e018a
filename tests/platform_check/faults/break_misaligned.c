/* SPDX-License-Identifier: MIT */
/* An allocator that hands out every block one byte past its alignment. */
/*
 * fails: dmalloc-alignment
 */
#include "fwutils_parts.h"

size_t fwutils_block_shift(size_t size) {
    (void)size;
    return 1;
}
