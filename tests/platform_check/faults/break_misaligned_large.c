/* SPDX-License-Identifier: MIT */
/* An allocator whose blocks of 4 KiB and more are aligned for lesser types only. */
/*
 * fails: dmalloc-alignment
 */
#include "fwutils_parts.h"
#include "sizes.h"

size_t fwutils_block_shift(size_t size) {
    return size >= 4096 ? kHalfAlignment : 0;
}
