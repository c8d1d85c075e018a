/* SPDX-License-Identifier: MIT */
/*
 * A firmware utility library of our own, independent of the stand-in, as an
 * integrator's would be: a plain allocator without bookkeeping, plain
 * string lists and a pid-file reader. CI builds it for the target into a
 * staging folder outside every search path and walks the integrator's path
 * against it.
 *
 * Built with one FWUTILS_BREAK_... switch, it breaks one property that the
 * library relies on, which the platform check must name; with
 * FWUTILS_KEEP_EMPTY or FWUTILS_EMPTY_TEXT_NO_PIECE it only makes another
 * choice that is left to the platform, on which the check must pass.
 */
#define _POSIX_C_SOURCE 200809L /* fork, kill, mkstemp in C99 */

#include "firmware_utils.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

/* Every block of the three allocators; BREAK_MISALIGNED hands out each one
 * byte past malloc's alignment. */
#ifdef FWUTILS_BREAK_MISALIGNED
enum { kOffset = 1 };
#else
enum { kOffset = 0 };
#endif

static void *new_block(size_t size) {
    char *block = malloc(size + kOffset);
    return block ? block + kOffset : NULL;
}

void *slab_dmalloc(size_t size, const char *file, int line) {
    (void)file;
    (void)line;
#ifdef FWUTILS_BREAK_HALF_SIZE
    size /= 2;
#endif
    return new_block(size ? size : 1);
}

/* `copy`, when there is one, filled with the n bytes of text and a terminator. */
static char *filled(char *copy, const char *text, size_t n) {
    if (copy) {
        memcpy(copy, text, n);
        copy[n] = '\0';
    }
    return copy;
}

static char *copy_of(const char *text, size_t n) {
#ifdef FWUTILS_BREAK_CUT_COPIES
    if (n > 4095)
        n = 4095;
#endif
    return filled(new_block(n + 1), text, n);
}

char *slab_dstrdup(const char *text, const char *file, int line) {
    (void)file;
    (void)line;
#ifdef FWUTILS_BREAK_DUP_GIVES_ARGUMENT
    return (char *)text;
#else
    return copy_of(text, strlen(text));
#endif
}

char *slab_dstrndup(const char *text, size_t n, const char *file, int line) {
    (void)file;
    (void)line;
#ifdef FWUTILS_BREAK_NDUP_WHOLE
    n = strlen(text);
#endif
    return copy_of(text, n);
}

void slab_cbcontext_free(void *block, const char *file, int line) {
    (void)file;
    (void)line;
#ifdef FWUTILS_BREAK_RELEASE_NOTHING
    (void)block;
#else
    /* Called through a pointer, so that the compiler lets a double free be. */
    void (*volatile release)(void *) = free;
    release((char *)block - kOffset);
#ifdef FWUTILS_BREAK_DOUBLE_FREE
    release((char *)block - kOffset);
#endif
#endif
}

/* A copy for a list node: writable, or with BREAK_READ_ONLY_COPIES on a
 * page of its own that cannot be written (never released, as a test). */
static char *node_copy(const char *text, size_t n) {
#ifdef FWUTILS_BREAK_CUT_PIECES
    if (n > 63)
        n = 63;
#endif
#ifdef FWUTILS_BREAK_READ_ONLY_COPIES
    const size_t page_size = (size_t)sysconf(_SC_PAGESIZE);
    const size_t size = (n + page_size) / page_size * page_size; /* whole pages, shared with no other block */
    void *pages = NULL;
    if (posix_memalign(&pages, page_size, size) != 0)
        return NULL;
    char *copy = filled(pages, text, n);
    mprotect(pages, size, PROT_READ);
    return copy;
#else
    return filled(malloc(n + 1), text, n);
#endif
}

static void free_node_copy(char *text) {
#if !defined(FWUTILS_BREAK_READ_ONLY_COPIES) && !defined(FWUTILS_BREAK_APPEND_NO_COPY) && \
    !defined(FWUTILS_BREAK_SPLIT_VIEWS)
    free(text);
#else
    (void)text; /* not a block of its own, or on a page of its own */
#endif
}

static struct stringlist *new_node(const char *text, size_t n) {
    struct stringlist *node = malloc(sizeof *node);
    if (!node)
        return NULL;
    node->next = NULL;
    node->text = node_copy(text, n);
    if (!node->text) {
        free(node);
        return NULL;
    }
    return node;
}

void stringlist_free(struct stringlist **head) {
    struct stringlist *node = *head;
#ifdef FWUTILS_BREAK_FREE_EMPTY_HEAD
    volatile struct stringlist *first = node;
    (void)first->next; /* reads the first node, which an empty head has not */
#endif
    while (node) {
        struct stringlist *next = node->next;
        free_node_copy(node->text);
        free(node);
        node = next;
    }
#ifndef FWUTILS_BREAK_FREE_KEEPS_HEAD
    *head = NULL;
#endif
}

/* Adjacent separators give no empty piece here, unlike the stand-in: the
 * library leaves that to the platform. The pieces before the first and
 * after the last separator stay, even when empty. */
static int keeps_piece(const char *piece, size_t n, const char *end, const char *text) {
#ifdef FWUTILS_KEEP_EMPTY
    (void)piece;
    (void)n;
    (void)end;
    (void)text;
    return 1;
#else
    return n > 0 || !end || piece == text;
#endif
}

static void link_node(struct stringlist ***tail, struct stringlist **head, struct stringlist *node) {
#ifdef FWUTILS_BREAK_SPLIT_REVERSED
    (void)tail;
    node->next = *head;
    *head = node;
#else
    (void)head;
    **tail = node;
    *tail = &node->next;
#endif
}

struct stringlist *stringlist_split(const char *text, const char *separator) {
    struct stringlist *head = NULL, **tail = &head;
#ifdef FWUTILS_EMPTY_TEXT_NO_PIECE
    if (*text == '\0')
        return NULL;
#endif
    for (const char *piece = text;;) {
        const char *end = strchr(piece, separator[0]);
        size_t n = end ? (size_t)(end - piece) : strlen(piece);
#ifdef FWUTILS_BREAK_SPLIT_EMPTY_PIECE
        if (n == 0 && end && piece != text)
            abort();
#endif
        if (keeps_piece(piece, n, end, text)) {
            struct stringlist *node = new_node(piece, n);
            if (!node) {
                stringlist_free(&head);
                return NULL;
            }
            link_node(&tail, &head, node);
        }
        if (!end)
            break;
        piece = end + 1;
    }
#ifdef FWUTILS_BREAK_SPLIT_WRITES_TEXT
    char *first = strchr(text, separator[0]);
    if (first)
        *first = '\0'; /* as a split in place would leave it */
#endif
#ifdef FWUTILS_BREAK_SPLIT_VIEWS
    /* Pieces that point into the text, cut in place as strtok cuts. */
    char *at = (char *)text;
    for (struct stringlist *node = head; node; node = node->next) {
        size_t n = strlen(node->text);
        free(node->text);
        node->text = at;
        at += n;
        if (*at)
            *at++ = '\0';
    }
#endif
    return head;
}

int stringlist_append_string(struct stringlist **head, const char *text) {
#ifdef FWUTILS_BREAK_APPEND_EMPTY_HEAD
    if (!*head)
        return 0;
#endif
    struct stringlist *node = new_node(text, strlen(text));
    if (!node)
        return -1;
#ifdef FWUTILS_BREAK_APPEND_NO_COPY
    free(node->text);
    node->text = (char *)text;
#endif
#ifdef FWUTILS_BREAK_APPEND
    node->next = *head;
    *head = node;
#else
    while (*head)
        head = &(*head)->next;
    *head = node;
#endif
#ifdef FWUTILS_BREAK_APPEND_RESULT
    return -1;
#else
    return 0;
#endif
}

int pidfile_read(const char *path) {
    FILE *file = fopen(path, "r");
    if (!file) {
#ifdef FWUTILS_BREAK_PID_MISSING
        return 1;
#endif
        return 0;
    }
    long pid = 0;
    int read = fscanf(file, "%ld", &pid);
    fclose(file);
#ifdef FWUTILS_BREAK_PID_EMPTY
    if (read == EOF)
        return 1;
#endif
#ifdef FWUTILS_BREAK_PID_GARBAGE
    if (read == 0)
        return 1;
#endif
#ifdef FWUTILS_BREAK_PID_NEVER_RUNNING
    return 0;
#endif
    if (read != 1)
        return 0;
    /* 0 and -1 name process groups, which kill reaches: never a daemon. */
#ifdef FWUTILS_BREAK_PID_ZERO
    if (pid == 0)
        return 1;
#endif
#ifdef FWUTILS_BREAK_PID_NEGATIVE
    if (pid < 0)
        return 1;
#endif
    if (pid <= 0)
        return 0;
#ifndef FWUTILS_BREAK_PID_NOT_RUNNING
    if (kill((pid_t)pid, 0) != 0 && errno != EPERM)
        return 0;
#endif
    return (int)pid;
}
