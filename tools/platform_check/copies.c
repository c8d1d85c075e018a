/* SPDX-License-Identifier: MIT */
/* The properties of the copies: slab_dstrdup and slab_dstrndup on generated
 * texts held to the reference, with neighbouring blocks around each. */
#define _POSIX_C_SOURCE 200809L

#include "check.h"
#include "calls.h"
#include "child.h"
#include "generator.h"
#include "neighbours.h"
#include "reference.h"
#include "resident.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

/* Two copies of `text` from `copy_of` at once, between neighbours, and
 * their release; each is held to its first `length` bytes as it comes. */
static void judge_copy(char *text, size_t length, size_t index,
                       char *(*copy_of)(const char *text, size_t length)) {
    struct Neighbours neighbours;
    neighbours_before(&neighbours, length + 1);
    char *copy = copy_of(text, length);
    if (!copy) {
        neighbours_release(&neighbours, (unsigned)index);
        return;
    }
    neighbours_check(&neighbours, "a copy");
    char *second = going() ? copy_of(text, length) : NULL;
    if (second != text)
        call_release(second);
    if (copy != text)
        call_release(copy);
    exercise_heap(length + 1);
    neighbours_check(&neighbours, "a copy's release");
    neighbours_release(&neighbours, (unsigned)index);
}

static char *whole_copy(const char *text, size_t length) {
    (void)length;
    return call_dstrdup(text);
}

/* n bytes of a text that goes on for seven more. */
static char *first_bytes(const char *text, size_t length) { return call_dstrndup(text, length); }

/* The length of a copy of `text` by `copy_of`; SIZE_MAX for none. */
static size_t copied_length(char *(*copy_of)(const char *text, size_t length), const char *text, size_t length) {
    char *copy = copy_of(text, length);
    const size_t got = copy && copy != text ? strnlen(copy, length + 1) : SIZE_MAX;
    if (copy != text)
        call_release(copy);
    return got;
}

static size_t whole_again(const char *text, size_t length) { return copied_length(whole_copy, text, length); }
static size_t first_bytes_again(const char *text, size_t length) { return copied_length(first_bytes, text, length); }

struct CopySweep {
    char *(*copy_of)(const char *text, size_t length);
};

static void copy_step(char *text, size_t length, size_t index, char separator, const void *context) {
    (void)separator;
    const struct CopySweep *sweep = context;
    judge_copy(text, length, index, sweep->copy_of);
}

static void dstrdup_copies(const void *unused) {
    (void)unused;
    const struct CopySweep sweep = {whole_copy};
    judge_again_with(whole_again);
    sweep_texts(5, SIZE_MAX, 0, 0, copy_step, &sweep);
}

static void dstrndup_copies(const void *unused) {
    (void)unused;
    const struct CopySweep sweep = {first_bytes};
    judge_again_with(first_bytes_again);
    sweep_texts(6, SIZE_MAX, 7, 0, copy_step, &sweep);
}

static const char kWrongTexts[] = "the library's records hold wrong texts";

const struct Property kCopyProperties[] = {
    {"dstrdup-copies", "slab_dstrdup gives a writable copy of its own of every text, whole", dstrdup_copies, NULL, kWrongTexts},
    {"dstrndup-copies", "slab_dstrndup copies exactly n bytes and a terminator", dstrndup_copies, NULL, kWrongTexts},
    /* After the copies, so that a copy that damages the heap is named at the copy. */
    {"release-all-three", "slab_cbcontext_free releases the blocks of all three allocators", release_all_three, NULL,
     "the library crashes when it releases a record"},
    {NULL, NULL, NULL, NULL, NULL},
};
