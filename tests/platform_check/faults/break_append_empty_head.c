/* SPDX-License-Identifier: MIT */
/* An append that appends nothing to an empty list, and says it worked. */
/*
 * fails: append-to-empty
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

int stringlist_append_string(struct stringlist **head, const char *text) {
    return *head ? fwutils_append(head, text) : 0;
}
