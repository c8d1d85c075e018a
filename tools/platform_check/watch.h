/* SPDX-License-Identifier: MIT */
/* What the parent sees of a child: progress, the call under way, crashes; texts against a page that cannot be touched. */
#ifndef PLATFORM_CHECK_WATCH_H
#define PLATFORM_CHECK_WATCH_H

#include "check.h"

#include <stddef.h>
#include <stdint.h>

/* Shared between the parent and its children: a count that every platform
 * call moves (a child that stops moving it is stuck, however slow it is),
 * and the call under way. */
struct Progress {
    unsigned long calls;
    const char *call;
    unsigned long allowance_ms; /* more time for the call under way, which makes that many allocations */
};
extern struct Progress *progress;
int make_progress_shared(void);
/* Around every platform call that the check makes. */
void entering(const char *call);
/* Before a call that makes `allocations` allocations (a split of many
 * pieces, its release): the time it may take without other progress grows
 * with the platform's measured speed. */
void expect_allocations(size_t allocations);
void leaving(void);
/* While the check writes over a block that `call` gave (null after): a
 * crash then is the block being short. */
void writing_block(const char *call);
/* In a child: a crash writes a record of where it happened before the child dies. */
void report_crashes(void);
/* A thread stack of `size` bytes above a page that cannot be touched, for
 * one thread at a time: a crash there is named as the stack overflowing;
 * and the alternate stack on which that thread's crash is reported. */
void *small_stack(size_t size);
void release_small_stack(void *stack);
void handle_crashes_on_this_thread(void);
/* The separators, from read-only memory, as the library gives them: "," and "\t". */
extern const char kSeparators[2][2];
/* A text of `length` bytes whose terminator is the last byte before a page
 * that cannot be touched; writable until sealed, read-only after. */
char *guarded_text(size_t length);
void seal_text(char *text, int sealed);
/* Whether `length` bytes from `text` lie in a sealed text: nothing can change them. */
int in_sealed_text(const char *text, size_t length);
void release_guarded(char *text);

#endif
