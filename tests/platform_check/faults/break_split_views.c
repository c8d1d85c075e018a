/* SPDX-License-Identifier: MIT */
/* A split whose pieces point into the text, cut in place as strtok cuts. */
/*
 * fails: split-copies
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <stdlib.h>
#include <string.h>

void fwutils_node_copy_free(char *text) {
    (void)text; /* not a block of its own */
}

struct stringlist *stringlist_split(const char *text, const char *separator) {
    struct stringlist *head = fwutils_split(text, separator);
    char *at = (char *)text;
    for (struct stringlist *node = head; node; node = node->next) {
        const size_t n = strlen(node->text);
        free(node->text);
        node->text = at;
        at += n;
        if (*at)
            *at++ = '\0';
    }
    return head;
}
