/* SPDX-License-Identifier: MIT */
/* A split that works on its text in one buffer for every caller: two threads
 * at once overwrite each other's. */
/*
 * fails: threads-split
 * meaning: the library gives wrong records when components parse at the same time
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <stdlib.h>
#include <string.h>

static const char *scratch_copy(const char *text) {
    static char *scratch;
    static size_t size;
    const size_t n = strlen(text) + 1;
    if (n > size) {
        free(scratch);
        scratch = malloc(n);
        size = scratch ? n : 0;
    }
    if (!scratch)
        return text;
    memcpy(scratch, text, n);
    return scratch;
}

struct stringlist *stringlist_split(const char *text, const char *separator) {
    return fwutils_split(scratch_copy(text), separator);
}
