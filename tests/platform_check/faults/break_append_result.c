/* SPDX-License-Identifier: MIT */
/* An append that appends and says it failed. */
/*
 * fails: append-succeeds
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

int stringlist_append_string(struct stringlist **head, const char *text) {
    (void)fwutils_append(head, text);
    return -1;
}
