/* SPDX-License-Identifier: MIT */
/* An append that, when memory runs out, clears the first node's text on the way out. */
/*
 * fails: append-fails
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

int stringlist_append_string(struct stringlist **head, const char *text) {
    if (fwutils_append(head, text) == 0)
        return 0;
    if (*head && (*head)->text)
        (*head)->text[0] = '\0';
    return -1;
}
