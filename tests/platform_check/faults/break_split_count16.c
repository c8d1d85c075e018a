/* SPDX-License-Identifier: MIT */
/* A split that counts its pieces in 16 bits: the list ends where the count wraps. */
/*
 * fails: split-long
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

struct stringlist *stringlist_split(const char *text, const char *separator) {
    struct stringlist *head = fwutils_split(text, separator);
    unsigned short pieces = 1;
    for (struct stringlist *node = head; node; node = node->next)
        if (++pieces == 0) {
            fwutils_free(&node->next);
            break;
        }
    return head;
}
