/* SPDX-License-Identifier: MIT */
/* A split that marks the end of its text again, as a scanner that stops there does. */
/*
 * fails: split-leaves-text
 * says: writing into the text it was given
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <string.h>

struct stringlist *stringlist_split(const char *text, const char *separator) {
    struct stringlist *head = fwutils_split(text, separator);
    *(volatile char *)(text + strlen(text)) = '\0';
    return head;
}
