/* SPDX-License-Identifier: MIT */
/* A split that gives its pieces last first. */
/*
 * fails: split-pieces
 * says: the text given,
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

void fwutils_link(struct stringlist ***tail, struct stringlist **head, struct stringlist *node) {
    (void)tail;
    node->next = *head;
    *head = node;
}
