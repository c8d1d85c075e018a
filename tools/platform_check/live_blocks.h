/* SPDX-License-Identifier: MIT */
/* Every block the platform has handed out and the check has not released
 * yet, by address range: a block that overlaps one of them was handed out
 * twice, or is shared, or its neighbour is cut short. */
#ifndef LIVE_BLOCKS_H
#define LIVE_BLOCKS_H

#include <stddef.h>
#include <stdint.h>

/* What a block overlaps: the live block's start and size. */
struct LiveBlock {
    uintptr_t start;
    size_t size;
};

/* Adds [start, start + size) (at least one byte); 1 when added, 0 when it
 * overlaps a live block, which *met then describes, -1 when the table
 * could not grow (the block is then not held). Safe from several threads. */
int live_add(const void *start, size_t size, struct LiveBlock *met);
/* The size of the live block that starts at `start`, which is then no
 * longer live; 0 when none does. */
size_t live_remove(const void *start);

#endif
