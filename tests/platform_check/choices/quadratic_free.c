/* SPDX-License-Identifier: MIT */
/* A release that frees the last node each time, found from the head:
 * n * n / 2 steps, slow and legal. */
/*
 * says: times as much for twice the pieces, so a reply of
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <stddef.h>

void stringlist_free(struct stringlist **head) {
    while (*head) {
        struct stringlist **last = head;
        while ((*last)->next)
            last = &(*last)->next;
        fwutils_node_free(*last);
        *last = NULL;
    }
}
