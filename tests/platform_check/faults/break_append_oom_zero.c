/* SPDX-License-Identifier: MIT */
/* An append that says it worked when memory ran out. */
/*
 * fails: append-fails
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

int stringlist_append_string(struct stringlist **head, const char *text) {
    (void)fwutils_append(head, text);
    return 0;
}
