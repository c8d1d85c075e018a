/* SPDX-License-Identifier: MIT */
/* An append that links the text it was given, not a copy. */
/*
 * fails: append-copies
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <stdlib.h>

void fwutils_node_copy_free(char *text) {
    (void)text; /* the caller's */
}

int stringlist_append_string(struct stringlist **head, const char *text) {
    if (fwutils_append(head, text) != 0)
        return -1;
    struct stringlist *last = fwutils_last(*head);
    free(last->text);
    last->text = (char *)text;
    return 0;
}
