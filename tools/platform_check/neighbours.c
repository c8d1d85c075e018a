/* SPDX-License-Identifier: MIT */
/* The neighbouring blocks that show a write past a copy, or a release that
 * writes into the block beside it. */
#define _POSIX_C_SOURCE 200809L

#include "check.h"
#include "calls.h"
#include "child.h"
#include "neighbours.h"

#include <stdio.h>
#include <string.h>

/* Neighbours as large as the copy up to 64 KiB: allocators that sort
 * blocks by size put them side by side, and larger blocks stand apart.
 * Three blocks of the copy's size, of one byte less (what a copy that
 * forgets its terminator asks for) and of 8 and 16 less (what one that
 * miscounts asks for), the middle ones released again: the
 * copy takes such a hole, with a live block right after it, so that a
 * byte written past it lands in that block or in the allocator's header
 * of it, which its release then trips over. */
enum { kNeighbourMost = 64 * 1024, kBeforePattern = 0xa5, kAfterPattern = 0x5a };

static unsigned char *neighbour(size_t size, int pattern) {
    unsigned char *block = call_dmalloc(size);
    if (block)
        memset(block, pattern, size);
    return block;
}

void neighbours_before(struct Neighbours *n, size_t size) {
    size = size == 0 ? 1 : size > kNeighbourMost ? kNeighbourMost : size;
    static const size_t kShort[kNeighbourSizes] = {0, 1, 8, 16};
    unsigned char *holes[kNeighbourSizes];
    for (int i = 0; i < kNeighbourSizes; ++i) {
        n->sizes[2 * i] = n->sizes[2 * i + 1] = size > kShort[i] ? size - kShort[i] : 1;
        n->live[2 * i] = neighbour(n->sizes[2 * i], kBeforePattern);
        holes[i] = neighbour(n->sizes[2 * i], 0);
        n->live[2 * i + 1] = neighbour(n->sizes[2 * i], kAfterPattern);
    }
    for (int i = 0; i < kNeighbourSizes; ++i)
        call_release(holes[i]);
}

/* The first byte of `block` that is not `pattern`, or `size`: whole
 * stretches compared with memcmp, the first that differs byte by byte. */
static size_t intact_bytes(const unsigned char *block, size_t size, int pattern) {
    enum { kStretch = 256 };
    static unsigned char filled[2][kStretch]; /* each pattern's stretch, filled at its first use */
    unsigned char *expected = filled[pattern == kAfterPattern];
    if (expected[0] != (unsigned char)pattern)
        memset(expected, pattern, kStretch);
    size_t i = 0;
    while (i + kStretch <= size && memcmp(block + i, expected, kStretch) == 0)
        i += kStretch;
    while (i < size && block[i] == pattern)
        ++i;
    return i;
}

void neighbours_check(struct Neighbours *n, const char *after_what) {
    for (int i = 0; i < kNeighbours; ++i) {
        if (!n->live[i])
            continue;
        const size_t intact = intact_bytes(n->live[i], n->sizes[i], i % 2 ? kAfterPattern : kBeforePattern);
        if (intact < n->sizes[i]) {
            char expected[160], got[96];
            snprintf(expected, sizeof expected, "the blocks around it unchanged after %s", after_what);
            snprintf(got, sizeof got, "a block %s it changed at byte %zu of %zu", i % 2 ? "after" : "before",
                     intact, n->sizes[i]);
            fail_meaning("the library's texts damage the heap: wrong texts, or a crash later", expected, got);
            return;
        }
    }
}

void neighbours_release(struct Neighbours *n, unsigned round) {
    for (int i = 0; i < kNeighbours; ++i) {
        const int at = round % 2 ? kNeighbours - 1 - i : i;
        call_release(n->live[at]);
        n->live[at] = NULL;
    }
}

/* Near the size (up to 16 KiB: each is written whole), a few powers of two, and
 * one block of 100 KiB, which an allocator cuts from the end of its heap,
 * whose size it then checks. */
void exercise_heap(size_t size) {
    enum { kBlocks = 39, kNear = 32, kNearMost = 16 * 1024, kFromTheEnd = 100 * 1024 };
    void *blocks[kBlocks];
    for (int i = 0; i < kBlocks; ++i) {
        const size_t near = (size < kNearMost ? size : kNearMost) + (size_t)(i % 8) * 4;
        blocks[i] = call_dmalloc(i < kNear           ? near - (near > 24 ? 16 : 0)
                            : i + 1 < kBlocks ? (size_t)16 << (i - kNear)
                                              : (size_t)kFromTheEnd);
    }
    for (int i = kBlocks; i-- > 0;)
        call_release(blocks[i]);
}
