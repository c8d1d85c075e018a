/* SPDX-License-Identifier: MIT */
/*
 * The parts of our own firmware utility library, for its two files and for
 * the test platforms built on top of it. A part marked as a seam is a weak
 * definition: a test platform (tests/platform_check/faults/ and choices/)
 * replaces it, or one of the eight functions, with a definition of its own,
 * and calls the sound parts for the rest.
 */
#ifndef FWUTILS_PARTS_H
#define FWUTILS_PARTS_H

#include <stddef.h>
#include <sys/types.h>

struct stringlist;

#define FWUTILS_PART __attribute__((visibility("hidden")))

/* Seam: every allocation, blocks and list nodes alike (a firmware has one heap). */
FWUTILS_PART void *fwutils_allocate(size_t size);

/* Blocks of the three allocators: `whole` bytes from the heap, a header that
 * holds the size asked, `shift` bytes more, then the block. */
FWUTILS_PART void *fwutils_heap_block(size_t whole);               /* seam: fwutils_allocate */
FWUTILS_PART void fwutils_heap_release(void *start, size_t whole); /* seam: free */
FWUTILS_PART size_t fwutils_block_shift(size_t size);             /* seam: 0 */
FWUTILS_PART void *fwutils_block(size_t size);
FWUTILS_PART size_t fwutils_block_size(const void *block);
FWUTILS_PART void fwutils_release(void *block);
/* Seam: a block of n + 1 bytes, filled with the n bytes of text and a terminator. */
FWUTILS_PART char *fwutils_copy(const char *text, size_t n);
/* `copy`, when there is one, filled with the n bytes of text and a terminator. */
FWUTILS_PART char *fwutils_filled(char *copy, const char *text, size_t n);
/* The eight functions as the sound platform has them. */
FWUTILS_PART void *fwutils_dmalloc(size_t size);
FWUTILS_PART char *fwutils_dstrdup(const char *text);
FWUTILS_PART char *fwutils_dstrndup(const char *text, size_t n);

/* Pid files: fscanf's count for FORMAT (or -2 without a file), and the pid
 * as a sound reader judges it. */
FWUTILS_PART int fwutils_pid_in(const char *path, const char *format, long long *pid);
FWUTILS_PART int fwutils_pid_judged(long long pid);
FWUTILS_PART int fwutils_exists(pid_t pid);
FWUTILS_PART int fwutils_is_zombie(pid_t pid);
FWUTILS_PART int fwutils_pidfile_read(const char *path);

/* Lists. */
FWUTILS_PART char *fwutils_node_copy(const char *text, size_t n); /* seam: a copy of its own */
FWUTILS_PART void fwutils_node_copy_free(char *text);            /* seam: free */
FWUTILS_PART struct stringlist *fwutils_node(const char *text, size_t n);
FWUTILS_PART void fwutils_node_free(struct stringlist *node);
FWUTILS_PART struct stringlist *fwutils_last(struct stringlist *head);
/* Seam: whether the piece of n bytes at `piece`, ended by `end` (null for
 * the last), is kept: not an empty one between two separators. */
FWUTILS_PART int fwutils_keeps_piece(const char *piece, size_t n, const char *end, const char *text);
/* Seam: the separator that ends the piece at `piece`, or null. */
FWUTILS_PART const char *fwutils_piece_end(const char *piece, char separator);
/* Seam: the piece of n bytes at *piece as it is copied: whole. */
FWUTILS_PART void fwutils_piece_taken(const char **piece, size_t *n, const char *end);
/* Seam: links a new node at *tail. */
FWUTILS_PART void fwutils_link(struct stringlist ***tail, struct stringlist **head, struct stringlist *node);
/* Seam: what a split gives when a node cannot be had: null, the list released. */
FWUTILS_PART struct stringlist *fwutils_split_failed(struct stringlist **head);
FWUTILS_PART struct stringlist *fwutils_split(const char *text, const char *separator);
FWUTILS_PART int fwutils_append(struct stringlist **head, const char *text);
FWUTILS_PART void fwutils_free(struct stringlist **head);

#endif
