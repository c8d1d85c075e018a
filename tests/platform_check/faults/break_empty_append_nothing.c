/* SPDX-License-Identifier: MIT */
/* An append that appends nothing for an empty text, and says it worked. */
/*
 * fails: append-copies
 * meaning: the library loses mails, and crashes on a reply with an empty mail piece
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

int stringlist_append_string(struct stringlist **head, const char *text) {
    return *text ? fwutils_append(head, text) : 0;
}
