/* SPDX-License-Identifier: MIT */
/* The debug allocator's properties, and releases judged by the resident
 * set: it must level off while blocks, lists and parses churn through. */
#define _POSIX_C_SOURCE 200809L

#include "check.h"
#include "calls.h"
#include "child.h"
#include "generator.h"
#include "neighbours.h"
#include "resident.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Blocks past 16 MiB, where the device has the memory, one at a time and
 * written at their release (a byte of each MiB): a size kept in fewer bits
 * gives a block too short. */
static void huge_blocks(void) {
    static const size_t kHuge[] = {(16u << 20) - 1, 16u << 20, (16u << 20) + 1, (24u << 20) + 1, (48u << 20) + 1};
    for (size_t i = 0; i < COUNT(kHuge) && going(); ++i) {
        void *block = kHuge[i] <= run_options()->memory_budget * 4 ? call_dmalloc_if_had(kHuge[i]) : NULL;
        if (!block) {
            note("dmalloc-sizes: no block of %zu bytes could be had: larger ones were not judged", kHuge[i]);
            return;
        }
        call_release(block);
    }
}

/* Two blocks of each size at once, each filled to its last byte, between
 * neighbours: a block smaller than asked for overlaps another. */
static void dmalloc_sizes(const void *unused) {
    (void)unused;
    for (size_t index = 0; going(); ++index) {
        size_t n = sweep_length(index);
        if (n == SIZE_MAX) {
            huge_blocks();
            return;
        }
        n = n ? n : 1; /* the library never asks for 0 bytes */
        struct Neighbours neighbours;
        neighbours_before(&neighbours, n);
        unsigned char *a = call_dmalloc(n), *b = call_dmalloc(n);
        if (a && b) {
            memset(a, 0xa5, n);
            memset(b, 0x5a, n);
            size_t intact = 0;
            while (intact < n && a[intact] == 0xa5 && b[intact] == 0x5a)
                ++intact;
            char expected[64], got[96];
            snprintf(expected, sizeof expected, "two blocks of %zu bytes", n);
            snprintf(got, sizeof got, "blocks that overlap or change from byte %zu", intact);
            check(intact == n, expected, got);
            neighbours_check(&neighbours, "two blocks were filled");
        }
        call_release(a);
        call_release(b);
        neighbours_check(&neighbours, "two blocks were released");
        neighbours_release(&neighbours, (unsigned)index);
    }
}

/* Every size of the sweep, up to the longest the target hands out: an
 * allocator may serve large blocks from another pool. */
static void dmalloc_alignment(const void *unused) {
    (void)unused;
    for (size_t index = 1; going(); ++index) {
        const size_t size = sweep_length(index);
        if (size == SIZE_MAX)
            return;
        void *block = call_dmalloc(size);
        char expected[64], got[64];
        snprintf(expected, sizeof expected, "blocks aligned to %zu bytes", (size_t)MAX_ALIGNMENT);
        snprintf(got, sizeof got, "a block of %zu bytes at %p", size, block);
        check(!block || (uintptr_t)block % MAX_ALIGNMENT == 0, expected, got);
        call_release(block);
    }
}

void release_all_three(const void *unused) {
    (void)unused;
    for (int round = 0; round < 64 && going(); ++round) {
        void *block = call_dmalloc(48);
        char *copy = call_dstrdup("copy");
        char *part = call_dstrndup("part of it", 4);
        call_release(block);
        call_release(copy);
        call_release(part);
    }
}

/* ---- the resident set ---- */

/* The resident set in bytes, or -1 when it cannot be read. */
long long resident_bytes(void) {
    FILE *file = fopen("/proc/self/statm", "r");
    long size = 0, resident = -1;
    if (!file)
        return -1;
    if (fscanf(file, "%ld %ld", &size, &resident) != 2)
        resident = -1;
    fclose(file);
    return resident < 0 ? -1 : (long long)resident * sysconf(_SC_PAGESIZE);
}

#ifndef UNDER_ADDRESS_SANITIZER
/* The work goes in epochs of at least 1 MiB through the calls. A heap that
 * holds released memory (a quarantine, a pool that is never unmapped) rises
 * and then stays; a leak rises with every epoch. The resident set levels
 * off when its peak has not risen for kFlatEpochs epochs; until then the
 * check waits, as long as it stays within the bound above its start. */
enum { kEpochBytes = 1 << 20, kWarmEpochs = 2, kFlatEpochs = 6, kRiseSlack = 64 << 10, kHeldNoted = 1 << 20 };

/* How the resident set moved over the epochs so far. */
struct Level {
    long long start, peak;
    size_t epochs, flat, churned;
};

static void fail_growth(const char *what, const struct Level *level, long long now) {
    char expected[160], got[200];
    snprintf(expected, sizeof expected, "a resident set that levels off within %zu KiB of its start while %s churns",
             run_options()->release_bound / 1024, what);
    snprintf(got, sizeof got, "%lld KiB more after %zu KiB, still rising (a heap that holds more: --release-bound)",
             (now - level->start) / 1024, level->churned / 1024);
    fail(expected, got);
}

/* One epoch's end: 1 when the resident set has levelled off, -1 when it
 * rose past the bound, 0 while it is still to be seen. */
static int epoch_end(const char *what, struct Level *level, long long now) {
    if (++level->epochs == kWarmEpochs)
        level->start = level->peak = now;
    if (level->epochs <= kWarmEpochs)
        return 0;
    if (now - level->start > (long long)run_options()->release_bound) {
        fail_growth(what, level, now);
        return -1;
    }
    if (now > level->peak + kRiseSlack) {
        level->peak = now;
        level->flat = 0;
        return 0;
    }
    return ++level->flat >= kFlatEpochs;
}

#endif

/* A leak grows the resident set with every round; a quarantine grows it
 * once and then holds: the check stops as soon as it levels off, or as
 * soon as it passes the bound, so that a leak costs a small target the
 * bound and an epoch at most. */
void levels_off(const char *what, void (*round)(void *), void *argument, size_t round_bytes) {
#ifdef UNDER_ADDRESS_SANITIZER
    (void)round;
    (void)argument;
    (void)round_bytes;
    note("%s: not measured under AddressSanitizer, which holds released blocks", what);
    return;
#else
    const size_t rounds_per_epoch = kEpochBytes / round_bytes + 1;
    struct Level level = {0, 0, 0, 0, 0};
    for (int levelled = 0; levelled == 0 && going();) {
        for (size_t i = 0; i < rounds_per_epoch && going(); ++i)
            round(argument);
        level.churned += rounds_per_epoch * round_bytes;
        const long long now = resident_bytes();
        if (now < 0) {
            note("%s: not measured, as /proc/self/statm cannot be read", what);
            return;
        }
        levelled = epoch_end(what, &level, now);
    }
    if (going() && level.peak - level.start > kHeldNoted)
        note("%s: the resident set rose by %lld KiB and then stayed there while %zu KiB more churned: memory held "
             "after its release, not leaked",
             what, (level.peak - level.start) / 1024, kFlatEpochs * rounds_per_epoch * round_bytes / 1024);
#endif
}

enum { kLargeBlock = 64 * 1024, kSmallBlocks = 512 };

static void large_block_round(void *argument) {
    (void)argument;
    unsigned char *block = call_dmalloc(kLargeBlock);
    if (block) {
        memset(block, 0x5a, kLargeBlock);
        call_release(block);
    }
}

/* Blocks of 1 to 64 bytes from all three allocators, all alive at once. */
static void small_blocks_round(void *argument) {
    void **blocks = argument;
    static const char kText[] = "a text of sixty-four bytes, as the fields of a reply often are..";
    for (size_t i = 0; i < kSmallBlocks; ++i) {
        const size_t n = 1 + i % 64;
        blocks[i] = i % 3 == 0 ? call_dmalloc(n) : i % 3 == 1 ? call_dstrndup(kText, n - 1) : call_dstrdup(kText + 64 - n);
        if (blocks[i])
            memset(blocks[i], 'x', n - (i % 3 != 0));
    }
    for (size_t i = 0; i < kSmallBlocks; ++i)
        call_release(blocks[i]);
}

static void release_reuses(const void *unused) {
    (void)unused;
    levels_off("a block of 64 KiB", large_block_round, NULL, kLargeBlock);
    void **blocks = (void **)own_buffer(kSmallBlocks * sizeof *blocks);
    if (blocks)
        levels_off("blocks of 1 to 64 bytes", small_blocks_round, blocks, kSmallBlocks * 32);
    free(blocks);
}

/* Lists split and appended, then released, with their texts. */
static void lists_round(void *argument) {
    (void)argument;
    char text[] = "server:pop.example.org,port:995,user:alice,number:12,number_new:2,number_marked:5,"
                  "a piece of some length,and another one,and a last one";
    for (int i = 0; i < 8; ++i) {
        struct stringlist *list = call_split(text, ','), *appended = NULL, **link = &appended;
        size_t walked = 0;
        for (const struct stringlist *node = list; node && going() && walked++ < sizeof text; node = node->next) {
            if (call_append(link, node->text) < 0)
                break;
            link = &(*link)->next;
        }
        call_release_list(&list, sizeof text);
        call_release_list(&appended, sizeof text);
    }
}

static void lists_release(const void *unused) {
    (void)unused;
    levels_off("a list", lists_round, NULL, 8 * 2 * 10 * 48);
}

/* Two million blocks made, written and released, sixteen alive at a time:
 * past any table or counter of a few hundred thousand, the memory must keep
 * coming back. */
static void dmalloc_millions(const void *unused) {
    (void)unused;
    enum { kCalls = 1 << 21, kAlive = 16, kMeasureEvery = 1 << 16 };
    void *alive[kAlive] = {NULL};
#ifdef UNDER_ADDRESS_SANITIZER
    const long long start = -1;
#else
    const long long start = resident_bytes();
#endif
    for (size_t i = 0; i < kCalls && going(); ++i) {
        const size_t slot = i % kAlive, size = 1 + i % 96;
        call_release(alive[slot]);
        alive[slot] = call_dmalloc(size);
        if (alive[slot])
            memset(alive[slot], (int)(i & 0xff), size);
        const long long now = i % kMeasureEvery ? 0 : resident_bytes();
        if (start >= 0 && now - start > (long long)run_options()->release_bound) {
            char got[96];
            snprintf(got, sizeof got, "%lld KiB more after %zu blocks", (now - start) / 1024, i);
            fail("a resident set that stays within the bound while two million blocks come and go", got);
        }
    }
    for (size_t slot = 0; slot < kAlive; ++slot)
        call_release(alive[slot]);
}

/* What an allocation and its release take on this platform, in ns. */
static unsigned long allocation_nanoseconds(void) {
    enum { kPairs = 4096 };
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (int i = 0; i < kPairs; ++i) {
        void *block = slab_dmalloc(32, kTag, __LINE__);
        if (block)
            slab_cbcontext_free(block, kTag, __LINE__);
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    const long long ns = (long long)(end.tv_sec - start.tv_sec) * 1000000000LL + (end.tv_nsec - start.tv_nsec);
    return (unsigned long)(ns / kPairs);
}

/* Not a property: the longest text the sweeps try, the longest the target
 * hands out a block for (up to 4 MiB and a byte), for the parent. */
void probe_longest(const void *unused) {
    (void)unused;
    size_t power = (size_t)4 << 20;
    for (; power > 64; power /= 2) {
        void *block = NULL;
        for (int i = 0; i < 4 && !block; ++i)
            block = slab_dmalloc(power + 2, kTag, __LINE__);
        if (block) {
            slab_cbcontext_free(block, kTag, __LINE__);
            break;
        }
    }
    report_longest(power + 1);
    report_call_time(allocation_nanoseconds());
}

static const char kKeptMemory[] = "the library's memory grows with every reply it parses, until the firmware runs out";

const struct Property kMemoryProperties[] = {
    {"dmalloc-sizes", "slab_dmalloc gives writable blocks of the size asked for", dmalloc_sizes, NULL,
     "the library's records overlap: wrong texts, or a crash"},
    {"dmalloc-alignment", "slab_dmalloc gives blocks aligned for any object", dmalloc_alignment, NULL,
     "the library's mail entries are misaligned: a crash on strict targets"},
    {NULL, NULL, NULL, NULL, NULL},
};

const struct Property kResidentProperties[] = {
    {"release-reuses", "slab_cbcontext_free makes released memory usable again", release_reuses, NULL, kKeptMemory},
    {"lists-release", "stringlist_free releases every node and its text", lists_release, NULL, kKeptMemory},
    {"dmalloc-millions", "slab_cbcontext_free makes memory usable again over two million blocks", dmalloc_millions,
     NULL, kKeptMemory},
    {NULL, NULL, NULL, NULL, NULL},
};
