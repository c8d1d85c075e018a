/* SPDX-License-Identifier: MIT */
/* A split that leaves its text cut at the first separator, as a split in place would. */
/*
 * fails: split-leaves-text
 * says: writing into the text it was given
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <string.h>

struct stringlist *stringlist_split(const char *text, const char *separator) {
    struct stringlist *head = fwutils_split(text, separator);
    char *first = strchr(text, separator[0]);
    if (first)
        *first = '\0';
    return head;
}
