/* SPDX-License-Identifier: MIT */
/* The blocks placed around a copy that show a write past it. */
#ifndef PLATFORM_CHECK_NEIGHBOURS_H
#define PLATFORM_CHECK_NEIGHBOURS_H

#include "check.h"

#include <stddef.h>
#include <stdint.h>

/* Blocks of the allocator placed around a copy, filled with patterns: a
 * byte written past the copy, or a release that writes into its
 * neighbour, changes them or trips their release. */
enum { kNeighbourSizes = 4, kNeighbours = 2 * kNeighbourSizes };
struct Neighbours {
    unsigned char *live[kNeighbours];
    size_t sizes[kNeighbours];
};
/* Made before the copy of a text that needs `size` bytes. */
void neighbours_before(struct Neighbours *n, size_t size);
/* Checks every pattern, naming the call they followed. */
void neighbours_check(struct Neighbours *n, const char *after_what);
/* Blocks near `size` and of a few sizes more, made and released: the
 * allocator trips over damage from the call before, which is then named. */
void exercise_heap(size_t size);
/* Releases them, in an order that `round` varies. */
void neighbours_release(struct Neighbours *n, unsigned round);

#endif
