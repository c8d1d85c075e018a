/* SPDX-License-Identifier: MIT */
/* A copy that hands out the last copy again for an equal text while it is live. */
/*
 * fails: dstrdup-copies
 * meaning: the library's records overlap: wrong texts, or a crash
 * says: inside a live block
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <string.h>

static char *last_copy;

char *slab_dstrdup(const char *text, const char *file, int line) {
    (void)file;
    (void)line;
    if (last_copy && strcmp(last_copy, text) == 0)
        return last_copy;
    return last_copy = fwutils_dstrdup(text);
}

void slab_cbcontext_free(void *block, const char *file, int line) {
    (void)file;
    (void)line;
    if (block == last_copy)
        last_copy = NULL;
    fwutils_release(block);
}
