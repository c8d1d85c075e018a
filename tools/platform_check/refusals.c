/* SPDX-License-Identifier: MIT */
/* A null from the platform, judged: memory exhausted when no block of its
 * size can be had at that moment; a null that asking again mends, legal;
 * a refusal, a fault, when another input of the same size succeeds at
 * every turn while this one never does, or a block of its size comes. */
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

/* ---- nulls: out of memory, or a refusal ---- */

/* Whether the allocator hands out a block of `size` bytes now. */
int block_at_hand(size_t size) {
    for (int i = 0; i < kTries; ++i) {
        void *block = raw_dmalloc(size);
        if (block) {
            raw_release(block);
            return 1;
        }
    }
    return 0;
}

/* `length` plain letters, with the separators of `text` where it has them:
 * another input of the same size, and as many pieces. */
char *plain_like(const char *text, size_t length, char separator) {
    char *plain = malloc(length + 1);
    for (size_t i = 0; plain && i < length; ++i)
        plain[i] = separator && text[i] == separator ? separator : 'a';
    if (plain)
        plain[length] = '\0';
    return plain;
}

/* In a thread property's worker, other threads' calls come between this
 * one's turns, and on a platform whose nulls follow a count of all calls
 * the turns no longer compare like with like: refusals are judged by the
 * properties of one thread, and a worker's nulls are legal. */
static __thread int in_worker;

void calls_from_a_worker(void) { in_worker = 1; }

void fail_refusal(const struct Call *what, const char *why) {
    if (in_worker) {
        null_with_memory_at_hand(what->name);
        return;
    }
    char got[512];
    snprintf(got, sizeof got, "null %d times for %s, while %s", kTries, described(what), why);
    fail_meaning("the library fails on replies that it could parse: the platform refuses what memory holds",
                 "null only when memory is exhausted", got);
}

/* A copy of `length` bytes came null kTries times: memory exhausted at its
 * size, or a null that asking again mends, or a refusal: of this input,
 * when a plain text of the same size is copied at every turn while this
 * one never is; of the size, when no text of it is copied while the
 * allocator hands out such a block. The copy, when mended. */
char *judge_null_copy(Copier copier, const char *call, const char *text, size_t n, size_t length) {
    if (!block_at_hand(length + 1)) {
        exhausted(length + 1);
        return NULL;
    }
    char *plain = plain_like(text, length, 0);
    int plain_copied = 0;
    for (int turn = 0; plain && turn < kTurns; ++turn) {
        char *plain_copy = copier(plain, length);
        if (plain_copy) {
            ++plain_copied;
            raw_release(plain_copy);
        }
        char *copy = copier(text, n);
        if (copy) {
            free(plain);
            return copy;
        }
    }
    char why[128];
    const struct Call made_call = {call, text, length}, *what = &made_call;
    if (plain_copied == kTurns) {
        fail_refusal(what, "a plain text of the same length is copied at every turn");
    } else if (plain && plain_copied == 0 && block_at_hand(length + 1)) {
        snprintf(why, sizeof why, "no text of its length is copied, and slab_dmalloc hands out %zu bytes at once",
                 length + 1);
        fail_refusal(what, why);
    } else {
        exhausted(length + 1); /* memory that comes and goes: short now and then */
    }
    free(plain);
    return NULL;
}

/* A block of `size` bytes came null kTries times: exhausted at this size,
 * unless a larger block comes at every turn while this one never does: a
 * band of sizes refused. The block, when asking again mended it. */
void *judge_null_block(size_t size, const struct Call *what) {
    const size_t larger_size = 2 * size + 4096;
    int larger_came = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
        void *larger = raw_dmalloc(larger_size);
        if (larger) {
            ++larger_came;
            raw_release(larger);
        }
        void *block = raw_dmalloc(size);
        if (block)
            return block;
    }
    if (larger_came == kTurns) {
        char why[96];
        snprintf(why, sizeof why, "a block of %zu bytes comes at every turn", larger_size);
        fail_refusal(what, why);
    } else {
        exhausted(size);
    }
    return NULL;
}

/* Whether memory for a text of `length` bytes, and a small split, can be
 * had right now. */
int memory_at_hand(size_t length) {
    int at_hand = 0;
    for (int i = 0; i < kTries && !at_hand; ++i) {
        void *block = raw_dmalloc(2 * length + 64);
        char small[] = "a,b";
        entering("stringlist_split");
        struct stringlist *list = stringlist_split(small, kSeparators[0]);
        leaving();
        at_hand = block && list;
        if (block)
            raw_release(block);
        if (list)
            raw_release_list(&list);
    }
    return at_hand;
}

/* A split of `length` bytes gave null kSplitTries times. A split makes many
 * allocations, any of which may find memory short now and then: with memory
 * at hand, that is legal, counted and noted, unless a plain text of the
 * same length and pieces is split at every turn while this one never is:
 * then this input is refused. The list, when asking again mended it. */
struct stringlist *judge_null_split(const char *text, size_t length, char separator, size_t pieces) {
    if (!memory_at_hand(length)) {
        exhausted(length + 1);
        return NULL;
    }
    const char *separators = kSeparators[separator == '\t'];
    char *plain = plain_like(text, length, separator);
    int plain_split = 0;
    for (int turn = 0; plain && turn < kTurns; ++turn) {
        struct stringlist *other = raw_split(plain, separators, pieces);
        if (other) {
            ++plain_split;
            raw_release_list(&other);
        }
        struct stringlist *list = raw_split(text, separators, pieces);
        if (list) {
            free(plain);
            return list;
        }
    }
    if (plain_split == kTurns) {
        const struct Call what = {"stringlist_split", text, length};
        fail_refusal(&what, "a plain text of the same length and pieces is split at every turn");
    } else {
        null_with_memory_at_hand("stringlist_split");
    }
    free(plain);
    return NULL;
}

/* An append to a list of `before` nodes failed kTries times: exhausted
 * unless a block of the text's size is at hand; then a refusal when a plain
 * text of its length is appended (to a list of its own) at every turn while
 * this one never is, or when none is. Its result, when asking again mended it. */
int judge_failed_append(struct stringlist **link, struct stringlist *head, struct stringlist *last,
                               size_t before, const char *text) {
    const size_t length = strlen(text);
    if (!block_at_hand(length + 1)) {
        exhausted(length + 1);
        return -1;
    }
    char *plain = plain_like(text, length, 0);
    int plain_appended = 0;
    for (int turn = 0; plain && turn < kTurns && going(); ++turn) {
        struct stringlist *other = NULL;
        if (raw_append(&other, plain) >= 0)
            ++plain_appended;
        raw_release_list(&other);
        const int result = raw_append(link, text);
        judge_append(link, head, last, before, result, text);
        if (result >= 0 || !going()) {
            free(plain);
            return result;
        }
    }
    const struct Call made_call = {"stringlist_append_string", text, length}, *what = &made_call;
    if (plain_appended == kTurns)
        fail_refusal(what, "a plain text of the same length is appended at every turn");
    else if (plain && plain_appended == 0 && block_at_hand(length + 1))
        fail_refusal(what, "no text of its length is appended, and slab_dmalloc hands out a block of its size at once");
    else
        exhausted(length + 1);
    free(plain);
    return -1;
}
