/* SPDX-License-Identifier: MIT */
/* A release of the rest of the list first, then of the node: one frame a node. */
/*
 * fails: split-long
 * meaning: the library crashes when a component's thread releases a long mail list: the release recurses over its nodes
 * says: in stringlist_free, overflowing the small stack
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

static void free_from(struct stringlist *node) {
    if (!node)
        return;
    free_from(node->next);
    fwutils_node_free(node);
}

void stringlist_free(struct stringlist **head) {
    free_from(*head);
    *head = NULL;
}
