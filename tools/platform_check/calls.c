/* SPDX-License-Identifier: MIT */
/* The platform's calls as the properties make them: a null from an
 * allocating call is the contract's out of memory, so it is tried again,
 * and only memory that stays exhausted is recorded, never judged. Also the
 * neighbouring blocks that show a write past a copy. */
#define _POSIX_C_SOURCE 200809L

#include "check.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const char kTag[] = "maildparse-platform-check";

enum { kTries = 4, kSplitTries = 8, kShortText = 64 };

void *dmalloc(size_t size) {
    for (int i = 0; i < kTries; ++i) {
        void *block = slab_dmalloc(size, kTag, __LINE__);
        if (block)
            return block;
    }
    exhausted(size);
    return NULL;
}

char *dstrdup(const char *text) {
    for (int i = 0; i < kTries; ++i) {
        char *copy = slab_dstrdup(text, kTag, __LINE__);
        if (copy)
            return copy;
    }
    exhausted(strlen(text) + 1);
    return NULL;
}

char *dstrndup(const char *text, size_t n) {
    for (int i = 0; i < kTries; ++i) {
        char *copy = slab_dstrndup(text, n, kTag, __LINE__);
        if (copy)
            return copy;
    }
    exhausted(n + 1);
    return NULL;
}

void release(void *block) {
    if (block)
        slab_cbcontext_free(block, kTag, __LINE__);
}

/* Whether memory for a text of `length` bytes, and a small split, can be
 * had right now. */
static int memory_at_hand(size_t length) {
    void *block = slab_dmalloc(2 * length + 64, kTag, __LINE__);
    char small[] = "a,b";
    struct stringlist *list = stringlist_split(small, ",");
    const int at_hand = block && list;
    if (block)
        slab_cbcontext_free(block, kTag, __LINE__);
    if (list && count_nodes(list, 3) <= 3)
        stringlist_free(&list);
    return at_hand;
}

/* An empty text may give no list: that is the platform's choice, not a
 * shortage, so it is not tried again. A short text's split takes few
 * allocations, so a null while memory is at hand is no shortage either. */
struct stringlist *split(const char *text, char separator) {
    const char separators[2] = {separator, '\0'};
    if (!*text)
        return stringlist_split(text, separators);
    for (int i = 0; i < kSplitTries; ++i) {
        struct stringlist *list = stringlist_split(text, separators);
        if (list)
            return list;
    }
    const size_t length = strlen(text);
    if (length <= kShortText && memory_at_hand(length))
        fail("a list of the pieces", "null, with memory at hand");
    else
        exhausted(length + 1);
    return NULL;
}

/* A failure that appended all the same is a fault, not a shortage. The
 * lists appended to here are short, so they are counted. */
int append(struct stringlist **link, const char *text) {
    enum { kLongestList = 1024 };
    for (int i = 0; i < kTries; ++i) {
        const size_t before = count_nodes(*link, kLongestList);
        int result = stringlist_append_string(link, text);
        if (result >= 0)
            return result;
        if (count_nodes(*link, kLongestList) != before) {
            char got[48];
            snprintf(got, sizeof got, "%d with the text appended", result);
            fail_meaning("the library takes an append that worked for a failure and stops reading the mail list",
                         "0 or more, or a negative result with nothing appended", got);
            return result;
        }
    }
    exhausted(strlen(text) + 1);
    return -1;
}

char *own_buffer(size_t size) {
    for (int i = 0; i < kTries; ++i) {
        char *buffer = malloc(size);
        if (buffer)
            return buffer;
    }
    exhausted(size);
    return NULL;
}

size_t count_nodes(const struct stringlist *list, size_t most) {
    size_t count = 0;
    for (; list && count <= most; list = list->next)
        ++count;
    return count;
}

/* Neighbours as large as the copy up to 64 KiB: allocators that sort
 * blocks by size put them side by side, and larger blocks stand apart.
 * Three blocks of the copy's size and of one byte less (what a copy that
 * forgets its terminator asks for), the middle ones released again: the
 * copy takes such a hole, with a live block right after it, so that a
 * byte written past it lands in that block or in the allocator's header
 * of it, which its release then trips over. */
enum { kNeighbourMost = 64 * 1024, kBeforePattern = 0xa5, kAfterPattern = 0x5a };

static unsigned char *neighbour(size_t size, int pattern) {
    unsigned char *block = dmalloc(size);
    if (block)
        memset(block, pattern, size);
    return block;
}

void neighbours_before(struct Neighbours *n, size_t size) {
    size = size == 0 ? 1 : size > kNeighbourMost ? kNeighbourMost : size;
    unsigned char *holes[kNeighbourSizes];
    for (int i = 0; i < kNeighbourSizes; ++i) {
        n->sizes[2 * i] = n->sizes[2 * i + 1] = size > 1 ? size - (size_t)i : 1;
        n->live[2 * i] = neighbour(n->sizes[2 * i], kBeforePattern);
        holes[i] = neighbour(n->sizes[2 * i], 0);
        n->live[2 * i + 1] = neighbour(n->sizes[2 * i], kAfterPattern);
    }
    for (int i = 0; i < kNeighbourSizes; ++i)
        release(holes[i]);
}

/* The first byte of `block` that is not `pattern`, or `size`. */
static size_t intact_bytes(const unsigned char *block, size_t size, int pattern) {
    size_t i = 0;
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

/* Odd rounds release the later neighbours first. */
void neighbours_release(struct Neighbours *n, unsigned round) {
    for (int i = 0; i < kNeighbours; ++i) {
        const int at = round % 2 ? kNeighbours - 1 - i : i;
        release(n->live[at]);
        n->live[at] = NULL;
    }
}
