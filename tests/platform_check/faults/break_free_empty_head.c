/* SPDX-License-Identifier: MIT */
/* A release that reads the first node, which an empty head has not. */
/*
 * fails: free-accepts-empty
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

void stringlist_free(struct stringlist **head) {
    volatile struct stringlist *first = *head;
    (void)first->next;
    fwutils_free(head);
}
