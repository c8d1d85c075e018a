/* SPDX-License-Identifier: MIT */
/*
 * Controls of the stand-in firmware utility library, for tests, fuzzers and
 * benchmarks: failure injection, live-block bookkeeping and call tracing.
 * Only the stand-in has these; a firmware build does not.
 */
#ifndef STANDIN_CONTROL_H
#define STANDIN_CONTROL_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

enum standin_call_kind {
    STANDIN_DMALLOC,
    STANDIN_DSTRDUP,
    STANDIN_DSTRNDUP,
    STANDIN_SPLIT,
    STANDIN_APPEND
};

struct standin_call {
    enum standin_call_kind kind;
    unsigned long number; /* 1 for the first call since the last reset */
    const char *file;     /* allocator tags; null for string lists */
    int line;
    const void *caller;   /* return address into the calling code */
    int failed;           /* the call was made to fail */
};

/* Restarts the count of allocating calls at 0 and clears any failure. */
void standin_reset_calls(void);
/* Makes allocating call n (counted from the last reset) fail; with
 * `persistent`, every later call fails too. n = 0 fails nothing. */
void standin_fail_call(unsigned long n, int persistent);
/* Allocating calls since the last reset, failed ones included. */
unsigned long standin_allocating_calls(void);
/* Links that stringlist_append_string followed to reach the end of the
 * list it was given, since the last reset: 0 when every append was handed
 * the tail. */
unsigned long standin_append_links_followed(void);

/* With `drop` set, stringlist_split gives no piece for the empty text
 * between two separators that meet, as a firmware may; the pieces before the
 * first and after the last separator stay, even when empty. Off at start. */
void standin_drop_empty_pieces(int drop);

/* Called for every allocating call, under the stand-in's lock. */
typedef void (*standin_call_observer)(const struct standin_call *call,
                                      void *context);
void standin_observe_calls(standin_call_observer observer, void *context);

size_t standin_live_blocks(void);
size_t standin_live_bytes(void);
/* Highest live byte count since the last standin_reset_peak. */
size_t standin_peak_bytes(void);
void standin_reset_peak(void);
/* Writes one line per live block (tags and size); returns the count. */
size_t standin_report_live(FILE *out);

#ifdef __cplusplus
}
#endif

#endif /* STANDIN_CONTROL_H */
