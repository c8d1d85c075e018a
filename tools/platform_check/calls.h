/* SPDX-License-Identifier: MIT */
/* The check's one way into the platform: each call is retried while memory
 * is short, and its result is held to the contract as it returns, whatever
 * property made it. */
#ifndef CALLS_H
#define CALLS_H

#include "firmware_utils.h"

#include <stddef.h>
#include <stdint.h>

/* The alignment of the most demanding of C's own types: what malloc gives. */
struct AlignmentProbe {
    char c;
    union {
        long double l;
        long long n;
        double d;
        void *p;
        void (*f)(void);
    } u;
};
#define MAX_ALIGNMENT offsetof(struct AlignmentProbe, u)

/* Each gives null (or negative) only for memory exhausted, which
 * exhausted() has then recorded, or for a refusal, which is a failure; a
 * block, copy, list or append that breaks the contract fails at once. */
void *call_dmalloc(size_t size);
/* A huge block, held the same way; null is not memory exhausted. */
void *call_dmalloc_if_had(size_t size);
char *call_dstrdup(const char *text);
char *call_dstrndup(const char *text, size_t n);
void call_release(void *block);
struct stringlist *call_split(const char *text, char separator);
int call_append(struct stringlist **link, const char *text);
/* Releases a list that ends within `most` nodes; one that does not is left
 * alone, as walking it would never end. */
void call_release_list(struct stringlist **list, size_t most);
int call_read_pid(const char *path);
/* Said by each worker thread of a thread property: its nulls are not judged as refusals. */
void calls_from_a_worker(void);
/* The check's own buffers (malloc), with the same bookkeeping. */
char *own_buffer(size_t size);

/* The number of nodes of `list`, walking no further than `most`; `most` + 1
 * when the list goes on: a platform's list may be endless. */
size_t count_nodes(const struct stringlist *list, size_t most);

#endif
