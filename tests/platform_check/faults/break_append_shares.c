/* SPDX-License-Identifier: MIT */
/* An append whose equal texts share the copy of the one appended before. */
/*
 * fails: append-copies
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <stdlib.h>
#include <string.h>

int stringlist_append_string(struct stringlist **head, const char *text) {
    static char *last_copy;
    if (fwutils_append(head, text) != 0)
        return -1;
    struct stringlist *last = fwutils_last(*head);
    if (last_copy && strcmp(last_copy, text) == 0) {
        free(last->text);
        last->text = last_copy;
    }
    last_copy = last->text;
    return 0;
}
