/* SPDX-License-Identifier: MIT */
/* An append that puts the new node in front. */
/*
 * fails: append-at-end
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <string.h>

int stringlist_append_string(struct stringlist **head, const char *text) {
    struct stringlist *node = fwutils_node(text, strlen(text));
    if (!node)
        return -1;
    node->next = *head;
    *head = node;
    return 0;
}
