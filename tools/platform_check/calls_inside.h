/* SPDX-License-Identifier: MIT */
/* What the three parts of the platform's calls share among themselves:
 * the bare calls (calls.c), what a result is held to (held.c), and how a
 * null is judged (refusals.c). The properties use calls.h. */
#ifndef PLATFORM_CHECK_CALLS_INSIDE_H
#define PLATFORM_CHECK_CALLS_INSIDE_H

#include "calls.h"

#include <stddef.h>
#include <stdint.h>

/* kTurns: how often a refused input and another of its size are asked by
 * turns, so that memory short by chance is never taken for a refusal. */
enum { kTries = 4, kSplitTries = 8, kTurns = 8, kLongestWalk = 1 << 22 };

/* Each platform call moves the progress count and is named while under way. */
#define PLATFORM_CALL(name, call) (entering(name), call)

/* A call and what it was given, said only when it shows a fault. */
struct Call {
    const char *name;
    const char *text; /* or null, for a block of `length` bytes */
    size_t length;
};

typedef char *(*Copier)(const char *text, size_t n);

/* ---- the bare calls (calls.c), each named while under way ---- */

/* The end of a call that PLATFORM_CALL began: its result. */
void *after_call(void *result);
void *raw_dmalloc(size_t size);
void raw_release(void *block);
char *copy_whole(const char *text, size_t n);
char *copy_first(const char *text, size_t n);
void raw_release_list(struct stringlist **list);
struct stringlist *raw_split(const char *text, const char *separators, size_t pieces);
int raw_append(struct stringlist **link, const char *text);
/* After an append to a list of `before` nodes that gave `result`: one node
 * more at the end, or none. */
void judge_append(struct stringlist **link, struct stringlist *head, struct stringlist *last, size_t before,
                  int result, const char *text);

/* ---- what a result is held to (held.c) ---- */

/* "slab_dstrdup(a text of 40 bytes: \"...\")", or "slab_dmalloc(24)". */
const char *described(const struct Call *call);
/* Holds [block, block + size) apart from every live block. */
int hold_apart(void *block, size_t size, const struct Call *what);
int aligned(const void *block, size_t alignment, const struct Call *what);
/* A block's every byte written (of one past 1 MiB, a byte of each kilobyte). */
void fill(unsigned char *block, size_t size);
/* A small hash of a text's bytes, to see that a call left its source as it was. */
uint32_t text_hash(const char *text, size_t length);
void source_unchanged(const char *text, size_t length, uint32_t before, const struct Call *what);
/* A text the platform made: writable, a block of its own, outside its source. */
int own_text(char *copy, size_t length, const char *source, size_t source_length, size_t alignment,
             const struct Call *what);
/* Whether `block` overlapped a live block when it came: its bytes are another's. */
int was_shared(void *block);

/* ---- nulls: memory exhausted, or a refusal (refusals.c) ---- */

int block_at_hand(size_t size);
/* `length` plain letters, with the separators of `text` where it has them. */
char *plain_like(const char *text, size_t length, char separator);
void fail_refusal(const struct Call *what, const char *why);
/* After kTries nulls: the copy, block or list when asking again mended it,
 * or null, memory exhausted or a refusal having been said. */
char *judge_null_copy(Copier copier, const char *call, const char *text, size_t n, size_t length);
void *judge_null_block(size_t size, const struct Call *what);
int memory_at_hand(size_t length);
struct stringlist *judge_null_split(const char *text, size_t length, char separator, size_t pieces);
int judge_failed_append(struct stringlist **link, struct stringlist *head, struct stringlist *last, size_t before,
                        const char *text);

#endif
