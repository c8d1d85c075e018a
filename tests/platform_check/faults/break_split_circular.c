/* SPDX-License-Identifier: MIT */
/* A split whose last node leads back to the first. */
/*
 * fails: split-pieces
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

struct stringlist *stringlist_split(const char *text, const char *separator) {
    struct stringlist *head = fwutils_split(text, separator);
    if (head)
        fwutils_last(head)->next = head;
    return head;
}
