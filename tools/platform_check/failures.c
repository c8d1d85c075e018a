/* SPDX-License-Identifier: MIT */
/* Each operation with memory run out on purpose, at every allocation it
 * makes: it must give null (or a negative append), no partial list and no
 * crash, and leave what was there before whole. */
#define _XOPEN_SOURCE 700 /* POSIX with X/Open: RLIMIT_AS, also on uClibc-ng */

#include "check.h"
#include "calls.h"
#include "child.h"
#include "reference.h"
#include "watch.h"

#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

/* The blocks taken to exhaust the heap, each holding the one taken before. */
struct Hoard {
    void **top;
    size_t bytes;
};

enum { kMostHeadroom = 64 << 20, kSmallest = 16, kRetaken = 4096 };

#ifndef UNDER_ADDRESS_SANITIZER
/* The address space an attempt is given above what the child uses: half
 * of the property's budget, at most 64 MiB, so that the memory run out on
 * purpose fits the device. */
static size_t headroom(void) {
    const size_t half = run_options()->memory_budget / 2;
    return half && half < (size_t)kMostHeadroom ? half : (size_t)kMostHeadroom;
}

/* Where no limit of the address space holds (under an emulator), memory
 * runs out only with the address space: 32 bits of it are soon taken, 64
 * are not, and past four times the headroom the limit is not holding. */
static size_t most_hoarded(void) { return sizeof(void *) > 4 ? 4 * headroom() : (size_t)-1; }

/* A limit of the address space a little above what this child uses. */
static void limit_address_space(void) {
    FILE *file = fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (!file)
        return;
    const int read = fscanf(file, "%lu", &pages);
    fclose(file);
    struct rlimit limit;
    if (read != 1 || getrlimit(RLIMIT_AS, &limit) != 0)
        return;
    limit.rlim_cur = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + (rlim_t)headroom();
    setrlimit(RLIMIT_AS, &limit);
}

/* Whether half the time limit has passed since `start`: a platform whose
 * blocks are smaller than asked (or an emulator's address space) lets the
 * hoard go on for longer than a property may take. */
static int past_half_the_limit(const struct timespec *start) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start->tv_sec) * 2 >= (time_t)run_options()->timeout_seconds;
}

/* Takes every block the platform hands out, from `largest` down; 0 when
 * memory did not run out within most_hoarded(), or within half the time limit. */
static int exhaust(struct Hoard *hoard, size_t largest) {
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    unsigned long taken = 0;
    for (size_t size = largest; size >= kSmallest; size /= 2)
        for (;;) {
            if (hoard->bytes > most_hoarded() || (++taken % 1024 == 0 && past_half_the_limit(&start)))
                return 0;
            entering("slab_dmalloc");
            void **block = slab_dmalloc(size, kTag, __LINE__);
            leaving();
            if (!block)
                break;
            *block = hoard->top;
            hoard->top = block;
            hoard->bytes += size;
        }
    return 1;
}

/* Gives the `count` smallest blocks back, or all when `count` is SIZE_MAX. */
static void give_back(struct Hoard *hoard, size_t count) {
    for (; hoard->top && count; --count) {
        void **block = hoard->top;
        hoard->top = *block;
        call_release(block);
    }
}

#endif

/* What an operation does with memory exhausted but for `spare` small blocks. */
typedef void (*Attempt)(size_t spare, const void *context);

/* Runs the attempt with memory exhausted but for 0, 1, 2... up to `points`
 * small blocks (more than the operation allocates), so that its memory runs
 * out at each of its allocations. */
static void at_every_point(Attempt attempt, const void *context, size_t points) {
#ifdef UNDER_ADDRESS_SANITIZER
    (void)attempt;
    (void)context;
    (void)points;
    cannot_judge("memory is not run out on purpose under AddressSanitizer, which stops at it");
#else
    struct Hoard hoard = {NULL, 0};
    limit_address_space();
    /* After the first time, only what an attempt gave back is to be taken again. */
    size_t largest = (size_t)1 << (sizeof(void *) > 4 ? 32 : 30);
    for (size_t spare = 0; spare < points && going(); ++spare, largest = kRetaken) {
        if (!exhaust(&hoard, largest)) {
            give_back(&hoard, (size_t)-1);
            cannot_judge("memory could not be run out on purpose: the limit of the address space did not hold "
                         "(as under an emulator), or not within half the time limit");
            return;
        }
        give_back(&hoard, spare);
        attempt(spare, context);
    }
    give_back(&hoard, (size_t)-1);
#endif
}

static const char kText[] = "a text of forty bytes, as a field is.....";

static void copy_attempt(size_t spare, const void *context) {
    (void)spare;
    const int ndup = context != NULL;
    const size_t n = ndup ? 20 : sizeof kText - 1;
    entering(ndup ? "slab_dstrndup" : "slab_dstrdup");
    char *copy = ndup ? slab_dstrndup(kText, n, kTag, __LINE__) : slab_dstrdup(kText, kTag, __LINE__);
    leaving();
    if (copy)
        copy_matches("a copy made as memory runs out", kText, n, copy);
    call_release(copy);
}

static void copies_fail(const void *unused) {
    (void)unused;
    at_every_point(copy_attempt, NULL, 6);
    at_every_point(copy_attempt, kText, 6);
}

static void split_attempt(size_t spare, const void *context) {
    (void)spare;
    (void)context;
    static const char kPieces[] = "one,two,three,four,five,six,seven,eight";
    entering("stringlist_split");
    struct stringlist *list = stringlist_split(kPieces, kSeparators[0]);
    leaving();
    if (list)
        split_matches(kPieces, sizeof kPieces - 1, ',', list);
    call_release_list(&list, sizeof kPieces);
}

static void split_fails(const void *unused) {
    (void)unused;
    at_every_point(split_attempt, NULL, 24); /* eight pieces, each a node and a copy */
}

/* An append to a list of `before` nodes, made while memory was at hand. */
static void append_attempt(size_t spare, const void *context) {
    struct stringlist *head = *(struct stringlist *const *)context, *const given = head;
    const size_t before = count_nodes(head, 2);
    entering("stringlist_append_string");
    const int result = stringlist_append_string(&head, kText);
    leaving();
    const size_t after = count_nodes(head, 3);
    char got[96];
    snprintf(got, sizeof got, "%d with %zu node%s appended, %zu small blocks spare", result,
             after - before, after - before == 1 ? "" : "s", spare);
    if (result >= 0 && after != before + 1)
        fail_meaning("the library takes an append that failed for one that worked, and loses a mail",
                     "a negative result, or 0 or more with the text appended", got);
    else if (result < 0 && after != before)
        fail_meaning("the library takes an append that worked for a failure and stops reading the mail list",
                     "a negative result with nothing appended", got);
    else if (before && (head != given || !copy_matches("the node there before", "first", 5, head->text)))
        fail("the node there before left whole", "another");
    if (after == before + 1 && result >= 0 && (!before || head == given)) {
        struct stringlist **last = &head;
        while ((*last)->next)
            last = &(*last)->next;
        copy_matches("an appended copy as memory runs out", kText, sizeof kText - 1, (*last)->text);
        call_release_list(last, 1);
    }
}

static void append_fails(const void *unused) {
    (void)unused;
    struct stringlist *empty = NULL, *one = NULL;
    if (call_append(&one, "first") < 0)
        return;
    at_every_point(append_attempt, &empty, 6);
    at_every_point(append_attempt, &one, 6);
    call_release_list(&one, 1);
}

const struct Property kFailureProperties[] = {
    {"copies-fail", "slab_dstrdup and slab_dstrndup give null or a whole copy as memory runs out", copies_fail, NULL,
     "the library's records hold wrong texts when memory runs short"},
    {"split-fails", "stringlist_split gives null or every piece as memory runs out", split_fails, NULL,
     "the library reads a reply cut short when memory runs short, as if it were whole"},
    {"append-fails", "stringlist_append_string fails with a negative result and nothing appended as memory runs out",
     append_fails, NULL, "the library loses mails when memory runs short, and says nothing"},
    {NULL, NULL, NULL, NULL, NULL},
};
