/* SPDX-License-Identifier: MIT */
/* An allocator whose released small blocks wait in a cache of the thread's
 * own for its next one; past the eighth thread all share the last cache,
 * without a lock. */
/*
 * fails: threads-copy
 */
#include "fwutils_parts.h"

#include <stdlib.h>

enum { kCachedSize = 96, kOwnCaches = 8 }; /* bytes from the heap, the header with them */
static void *caches[kOwnCaches + 1];
static int caches_taken;
static __thread int cache_slot = -1;

static void **thread_cache(void) {
    if (cache_slot < 0) {
        const int taken = __atomic_fetch_add(&caches_taken, 1, __ATOMIC_RELAXED);
        cache_slot = taken < kOwnCaches ? taken : kOwnCaches;
    }
    return &caches[cache_slot];
}

void *fwutils_heap_block(size_t whole) {
    if (whole > kCachedSize)
        return fwutils_allocate(whole);
    void **cache = thread_cache();
    void *cached = *cache;
    if (!cached)
        return fwutils_allocate(kCachedSize);
    *cache = *(void **)cached;
    return cached;
}

void fwutils_heap_release(void *start, size_t whole) {
    if (whole > kCachedSize) {
        free(start);
        return;
    }
    void **cache = thread_cache();
    *(void **)start = *cache;
    *cache = start;
}
