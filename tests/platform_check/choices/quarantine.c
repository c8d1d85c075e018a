/* SPDX-License-Identifier: MIT */
/* A debug allocator's quarantine: released blocks wait until 4 MiB more
 * have been released, to catch a use after release. */
#include "fwutils_parts.h"

#include <stdlib.h>

enum { kHeld = 4096, kHeldBytes = 4 << 20 };
static void *held[kHeld];
static size_t held_sizes[kHeld], held_first, held_count, held_bytes;
static char held_lock;

void fwutils_heap_release(void *start, size_t whole) {
    while (__atomic_test_and_set(&held_lock, __ATOMIC_ACQUIRE))
        ;
    while (held_count && (held_count == kHeld || held_bytes + whole > kHeldBytes)) {
        free(held[held_first]);
        held_bytes -= held_sizes[held_first];
        held_first = (held_first + 1) % kHeld;
        --held_count;
    }
    held[(held_first + held_count) % kHeld] = start;
    held_sizes[(held_first + held_count) % kHeld] = whole;
    ++held_count;
    held_bytes += whole;
    __atomic_clear(&held_lock, __ATOMIC_RELEASE);
}
