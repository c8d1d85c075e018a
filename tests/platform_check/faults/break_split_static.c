/* SPDX-License-Identifier: MIT */
/* A split that places every piece in one buffer, which the next split reuses. */
/*
 * fails: split-copies
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <stdlib.h>
#include <string.h>

void fwutils_node_copy_free(char *text) {
    (void)text; /* in the shared buffer */
}

struct stringlist *stringlist_split(const char *text, const char *separator) {
    static char *pieces;
    static size_t size;
    struct stringlist *head = fwutils_split(text, separator);
    const size_t length = strlen(text);
    if (length + 1 > size) {
        size = 2 * length + 64;
        pieces = realloc(pieces, size);
    }
    char *at = pieces;
    for (struct stringlist *node = head; node && at; node = node->next) {
        const size_t n = strlen(node->text) + 1;
        memcpy(at, node->text, n);
        free(node->text);
        node->text = at;
        at += n;
    }
    return head;
}
