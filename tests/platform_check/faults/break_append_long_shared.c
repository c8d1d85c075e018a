/* SPDX-License-Identifier: MIT */
/* An append that first gathers a long text in one buffer for every caller,
 * as a reader of lines would: two threads at once copy each other's. */
/*
 * fails: threads-append
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <string.h>

int stringlist_append_string(struct stringlist **head, const char *text) {
    static char gathered[8192];
    const size_t length = strlen(text);
    if (length >= 1024 && length < sizeof gathered) {
        memcpy(gathered, text, length + 1);
        text = gathered;
    }
    return fwutils_append(head, text);
}
