/* SPDX-License-Identifier: MIT */
/* A release that leaves the head pointing at the released first node. */
/*
 * fails: free-empties-head
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

void stringlist_free(struct stringlist **head) {
    struct stringlist *first = *head;
    fwutils_free(head);
    *head = first;
}
