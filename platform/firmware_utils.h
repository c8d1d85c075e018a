/* SPDX-License-Identifier: MIT */
/*
 * The firmware utility operations that libmaildparse is built against: the
 * debug allocator, string lists and the pid-file reader. A firmware build
 * links the firmware's own libraries; elsewhere the stand-in supplies them.
 */
#ifndef FIRMWARE_UTILS_H
#define FIRMWARE_UTILS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Debug allocator. `file` and `line` name the call site for bookkeeping.
 * Allocations give null when memory is exhausted. */
void *slab_dmalloc(size_t size, const char *file, int line);
char *slab_dstrdup(const char *text, const char *file, int line);
/* Copies the first n bytes and a terminator; n never exceeds the length. */
char *slab_dstrndup(const char *text, size_t n, const char *file, int line);
/* Releases a block of the three above; never given null. */
void slab_cbcontext_free(void *block, const char *file, int line);

/* Ordered, singly linked list of owned, writable texts; null is empty. */
struct stringlist {
    struct stringlist *next;
    char *text; /* never null; empty for an empty piece */
};

/* Pieces of `text` cut at every occurrence of the one-character
 * `separator`, in order, each an owned copy; null on failure. */
struct stringlist *stringlist_split(const char *text, const char *separator);
/* Appends a copy of `text` at the end of *head; negative on failure. */
int stringlist_append_string(struct stringlist **head, const char *text);
/* Releases every node and text and sets *head to null. */
void stringlist_free(struct stringlist **head);

/* Positive when the process named in the pid file runs. */
int pidfile_read(const char *path);

#ifdef __cplusplus
}
#endif

#endif /* FIRMWARE_UTILS_H */
