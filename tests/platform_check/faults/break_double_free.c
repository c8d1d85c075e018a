/* SPDX-License-Identifier: MIT */
/* An allocator that gives every released block back to the heap twice. */
/*
 * fails: release-all-three
 */
#include "fwutils_parts.h"

#include <stdlib.h>

void fwutils_heap_release(void *start, size_t whole) {
    (void)whole;
    /* Called through a pointer, so that the compiler lets a double free be. */
    void (*volatile release)(void *) = free;
    release(start);
    release(start);
}
