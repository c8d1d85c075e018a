/* SPDX-License-Identifier: MIT */
/* What a result of the platform is held to as its call returns: a block
 * aligned and apart from every live block, written over its size when it
 * goes back; a text the platform made, writable and a block of its own; a
 * source left as it was. A fault is said with the call and its input. */
#define _POSIX_C_SOURCE 200809L

#include "check.h"
#include "calls_inside.h"
#include "child.h"
#include "reference.h"
#include "watch.h"
#include "live_blocks.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* "slab_dstrdup(a text of 40 bytes: \"...\")", or "slab_dmalloc(24)". */
const char *described(const struct Call *call) {
    static __thread char out[256];
    char quoted[160];
    if (!call->text) {
        snprintf(out, sizeof out, "%s(%zu)", call->name, call->length);
        return out;
    }
    quote_bytes(quoted, sizeof quoted, call->text, call->length);
    snprintf(out, sizeof out, "%s(a text of %zu bytes: %s)", call->name, call->length, quoted);
    return out;
}

static const char kOverlapMeaning[] = "the library's records overlap: wrong texts, or a crash";

/* Blocks that overlapped a live one when they came: the same bytes twice,
 * which the check does not release a second time. */
enum { kSharedKept = 64 };

static void *shared_blocks[kSharedKept];

static void keep_shared(void *block) {
    for (int i = 0; i < kSharedKept; ++i)
        if (__atomic_compare_exchange_n(&shared_blocks[i], &(void *){NULL}, block, 0, __ATOMIC_RELAXED,
                                        __ATOMIC_RELAXED))
            return;
}

int was_shared(void *block) {
    for (int i = 0; i < kSharedKept; ++i)
        if (__atomic_load_n(&shared_blocks[i], __ATOMIC_RELAXED) == block)
            return 1;
    return 0;
}

/* Holds [block, block + size) apart from every live block; `what` says
 * which call gave it, for which input. */
int hold_apart(void *block, size_t size, const struct Call *what) {
    struct LiveBlock met;
    if (live_add(block, size, &met) != 0)
        return 1; /* added, or a table that could not grow: then it is not held */
    keep_shared(block);
    char got[400];
    snprintf(got, sizeof got, "%s at %p, %zu bytes, inside a live block of %zu bytes at %p", described(what), block, size,
             met.size, (void *)met.start);
    fail_meaning(kOverlapMeaning, "a block apart from every live block", got);
    return 0;
}

int aligned(const void *block, size_t alignment, const struct Call *what) {
    if ((uintptr_t)block % alignment == 0)
        return 1;
    char expected[64], got[320];
    snprintf(expected, sizeof expected, "blocks aligned to %zu bytes", alignment);
    snprintf(got, sizeof got, "%s at %p", described(what), block);
    fail_meaning("the library's mail entries are misaligned: a crash on strict targets", expected, got);
    return 0;
}

/* A block's every byte written (of one past 1 MiB, a byte of each
 * kilobyte, and the last kilobyte whole). */
void fill(unsigned char *block, size_t size) {
    enum { kWhole = 1 << 20, kStride = 1024, kHuge = 8 << 20, kHugeStride = 1 << 20 };
    if (size <= kWhole) {
        memset(block, 0xa5, size);
        return;
    }
    /* Past 8 MiB, a byte of each MiB: a huge block costs a few pages, not its size. */
    const size_t stride = size > kHuge ? kHugeStride : kStride;
    for (size_t i = 0; i + kStride < size; i += stride)
        block[i] = 0xa5;
    memset(block + size - kStride, 0xa5, kStride);
}

/* A small hash of a text's bytes: a call that writes into its source
 * changes it. A sealed text cannot change: a write there is a crash. */
uint32_t text_hash(const char *text, size_t length) {
    if (in_sealed_text(text, length))
        return 0;
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ (unsigned char)text[i]) * 16777619u;
    return hash;
}

void source_unchanged(const char *text, size_t length, uint32_t before, const struct Call *what) {
    if (text_hash(text, length) == before)
        return;
    char got[320];
    snprintf(got, sizeof got, "the text given to %s changed", described(what));
    fail_meaning("the library's parses change the caller's reply", "the text given left as it was", got);
}

/* A text the platform made for the check: writable, a block of its own,
 * outside the text it came from, and a copy's aligned as a block is (a
 * piece's text may lie anywhere). */
int own_text(char *copy, size_t length, const char *source, size_t source_length, size_t alignment,
                    const struct Call *what) {
    if (copy >= source && copy <= source + source_length) {
        char got[320];
        snprintf(got, sizeof got, "%s gave the text it was given", described(what));
        fail("a copy of its own", got);
        return 0;
    }
    if (!writable(copy, length)) {
        char got[320];
        snprintf(got, sizeof got, "%s gave a text that cannot be written", described(what));
        fail("a copy that can be written", got);
        return 0;
    }
    return aligned(copy, alignment, what) && hold_apart(copy, length + 1, what);
}
