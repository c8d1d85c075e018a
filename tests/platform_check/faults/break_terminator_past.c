/* SPDX-License-Identifier: MIT */
/* A copy with no room for its terminator: it is written one byte past the block. */
/*
 * fails: dstrdup-copies
 * skipped on: big-endian
 */
/* On a big-endian target's glibc, the byte past a block is the top byte of
 * the next block's size, which is 0 already: the heap does not change, so
 * there is nothing there to see. */
#include "fwutils_parts.h"

char *fwutils_copy(const char *text, size_t n) {
    return fwutils_filled(fwutils_block(n), text, n);
}
