/* SPDX-License-Identifier: MIT */
/* The string lists of our own firmware utility library: a split, an
 * append and a release, with the seams (fwutils_parts.h) where the test
 * platforms change what they do. */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <stdlib.h>
#include <string.h>

#define SEAM __attribute__((weak))

SEAM char *fwutils_node_copy(const char *text, size_t n) {
    return fwutils_filled(fwutils_allocate(n + 1), text, n);
}

SEAM void fwutils_node_copy_free(char *text) {
    free(text);
}

struct stringlist *fwutils_node(const char *text, size_t n) {
    struct stringlist *node = fwutils_allocate(sizeof *node);
    if (!node)
        return NULL;
    node->next = NULL;
    node->text = fwutils_node_copy(text, n);
    if (!node->text) {
        free(node);
        return NULL;
    }
    return node;
}

void fwutils_node_free(struct stringlist *node) {
    fwutils_node_copy_free(node->text);
    free(node);
}

struct stringlist *fwutils_last(struct stringlist *head) {
    while (head && head->next)
        head = head->next;
    return head;
}

void fwutils_free(struct stringlist **head) {
    struct stringlist *node = *head;
    while (node) {
        struct stringlist *next = node->next;
        fwutils_node_free(node);
        node = next;
    }
    *head = NULL;
}

/* Adjacent separators give no empty piece here, unlike the stand-in: the
 * library leaves that to the platform. The pieces before the first and
 * after the last separator stay, even when empty. */
SEAM int fwutils_keeps_piece(const char *piece, size_t n, const char *end, const char *text) {
    return n > 0 || !end || piece == text;
}

SEAM const char *fwutils_piece_end(const char *piece, char separator) {
    return strchr(piece, separator);
}

SEAM void fwutils_piece_taken(const char **piece, size_t *n, const char *end) {
    (void)piece;
    (void)n;
    (void)end;
}

SEAM void fwutils_link(struct stringlist ***tail, struct stringlist **head, struct stringlist *node) {
    (void)head;
    **tail = node;
    *tail = &node->next;
}

SEAM struct stringlist *fwutils_split_failed(struct stringlist **head) {
    fwutils_free(head);
    return NULL;
}

struct stringlist *fwutils_split(const char *text, const char *separator) {
    struct stringlist *head = NULL, **tail = &head;
    for (const char *piece = text;;) {
        const char *end = fwutils_piece_end(piece, separator[0]);
        const size_t n = end ? (size_t)(end - piece) : strlen(piece);
        const char *taken = piece;
        size_t taken_n = n;
        fwutils_piece_taken(&taken, &taken_n, end);
        if (fwutils_keeps_piece(piece, n, end, text)) {
            struct stringlist *node = fwutils_node(taken, taken_n);
            if (!node)
                return fwutils_split_failed(&head);
            fwutils_link(&tail, &head, node);
        }
        if (!end)
            return head;
        piece = end + 1;
    }
}

int fwutils_append(struct stringlist **head, const char *text) {
    struct stringlist *node = fwutils_node(text, strlen(text));
    if (!node)
        return -1;
    while (*head)
        head = &(*head)->next;
    *head = node;
    return 0;
}

SEAM struct stringlist *stringlist_split(const char *text, const char *separator) {
    return fwutils_split(text, separator);
}

SEAM int stringlist_append_string(struct stringlist **head, const char *text) {
    return fwutils_append(head, text);
}

SEAM void stringlist_free(struct stringlist **head) {
    fwutils_free(head);
}
