/* SPDX-License-Identifier: MIT */
/*
 * A firmware utility library of our own, independent of the stand-in, as an
 * integrator's would be: a plain allocator without bookkeeping, plain
 * string lists and a pid-file reader. CI builds it for the target into a
 * staging folder outside every search path and walks the integrator's path
 * against it. Built with -DFWUTILS_BREAK_APPEND, stringlist_append_string
 * puts its copy first instead of last, which the platform check must name.
 */
#define _POSIX_C_SOURCE 200809L /* fork, kill, mkstemp in C99 */

#include "firmware_utils.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

void *slab_dmalloc(size_t size, const char *file, int line) {
    (void)file;
    (void)line;
    return malloc(size ? size : 1);
}

static char *copy_of(const char *text, size_t n) {
    char *copy = malloc(n + 1);
    if (copy) {
        memcpy(copy, text, n);
        copy[n] = '\0';
    }
    return copy;
}

char *slab_dstrdup(const char *text, const char *file, int line) {
    (void)file;
    (void)line;
    return copy_of(text, strlen(text));
}

char *slab_dstrndup(const char *text, size_t n, const char *file, int line) {
    (void)file;
    (void)line;
    return copy_of(text, n);
}

void slab_cbcontext_free(void *block, const char *file, int line) {
    (void)file;
    (void)line;
    free(block);
}

static struct stringlist *new_node(const char *text, size_t n) {
    struct stringlist *node = malloc(sizeof *node);
    if (!node)
        return NULL;
    node->next = NULL;
    node->text = copy_of(text, n);
    if (!node->text) {
        free(node);
        return NULL;
    }
    return node;
}

void stringlist_free(struct stringlist **head) {
    struct stringlist *node = *head;
    while (node) {
        struct stringlist *next = node->next;
        free(node->text);
        free(node);
        node = next;
    }
    *head = NULL;
}

/* Adjacent separators give no empty piece here, unlike the stand-in: the
 * library leaves that to the platform. The pieces before the first and
 * after the last separator stay, even when empty. */
struct stringlist *stringlist_split(const char *text, const char *separator) {
    struct stringlist *head = NULL, **tail = &head;
    const char *piece = text;
    for (;;) {
        const char *end = strchr(piece, separator[0]);
        size_t n = end ? (size_t)(end - piece) : strlen(piece);
        if (n > 0 || !end || piece == text) {
            struct stringlist *node = new_node(piece, n);
            if (!node) {
                stringlist_free(&head);
                return NULL;
            }
            *tail = node;
            tail = &node->next;
        }
        if (!end)
            return head;
        piece = end + 1;
    }
}

int stringlist_append_string(struct stringlist **head, const char *text) {
    struct stringlist *node = new_node(text, strlen(text));
    if (!node)
        return -1;
#ifdef FWUTILS_BREAK_APPEND
    node->next = *head;
    *head = node;
#else
    while (*head)
        head = &(*head)->next;
    *head = node;
#endif
    return 0;
}

int pidfile_read(const char *path) {
    FILE *file = fopen(path, "r");
    if (!file)
        return 0;
    long pid = 0;
    int read = fscanf(file, "%ld", &pid);
    fclose(file);
    if (read != 1 || pid <= 0)
        return 0;
    if (kill((pid_t)pid, 0) != 0 && errno != EPERM)
        return 0;
    return (int)pid;
}
