/* SPDX-License-Identifier: MIT */
/* An allocator whose blocks between the powers of two from 100 to 4000
 * bytes are aligned for lesser types only. */
/*
 * fails: dmalloc-alignment
 * meaning: the library's mail entries are misaligned: a crash on strict targets
 */
#include "fwutils_parts.h"
#include "sizes.h"

size_t fwutils_block_shift(size_t size) {
    return size >= 100 && size <= 4000 && !beside_a_power(size) ? kHalfAlignment : 0;
}
