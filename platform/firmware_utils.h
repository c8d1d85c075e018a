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

/* Every function may be called from several threads at once, on different
 * blocks, lists and files: calls of the library on different records may
 * run at the same time. The platform check (tools/platform_check/) judges
 * each property below on the target, that one too. */

/* Debug allocator. `file` and `line` name the call site for bookkeeping.
 * Allocations give null when memory is exhausted; every block is writable
 * and aligned for any object, as malloc's blocks are. The library never
 * asks for 0 bytes. */
void *slab_dmalloc(size_t size, const char *file, int line);
/* A copy of its own of the text, however long (empty for an empty text). */
char *slab_dstrdup(const char *text, const char *file, int line);
/* Copies exactly the first n bytes and a terminator (empty for n = 0); n
 * never exceeds the text's length. */
char *slab_dstrndup(const char *text, size_t n, const char *file, int line);
/* Releases a block of the three above, whose memory can then be used
 * again; never given null. */
void slab_cbcontext_free(void *block, const char *file, int line);

/* Ordered, singly linked list of owned, writable texts; null is empty. */
struct stringlist {
    struct stringlist *next;
    char *text; /* never null; empty for an empty piece */
};

/* Pieces of `text` cut at every occurrence of the one-character
 * `separator`, in order, each a writable copy of its own, whole however
 * long; the text is left unchanged; null on failure. The pieces before the
 * first and after the last separator are given even when empty; the empty
 * piece between two separators that meet may be given or dropped, and an
 * empty text may give one empty piece or none: the platform's choice. */
struct stringlist *stringlist_split(const char *text, const char *separator);
/* Appends a writable copy of `text` at the end of *head (the first node of
 * an empty head); 0 or more on success, negative on failure. The library
 * hands it the last link of the list. */
int stringlist_append_string(struct stringlist **head, const char *text);
/* Releases every node and text and sets *head to null; an empty head is
 * allowed. */
void stringlist_free(struct stringlist **head);

/* Positive (the pid, say) only when the file names a process that runs; 0
 * or less for a missing, empty or unreadable file, for text that is no
 * number, for 0 or a negative number, and for a process that has ended. */
int pidfile_read(const char *path);

#ifdef __cplusplus
}
#endif

#endif /* FIRMWARE_UTILS_H */
