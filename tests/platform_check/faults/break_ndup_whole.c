/* SPDX-License-Identifier: MIT */
/* A bounded copy that copies the whole text, whatever n says. */
/*
 * fails: dstrndup-copies
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <string.h>

char *slab_dstrndup(const char *text, size_t n, const char *file, int line) {
    (void)n;
    (void)file;
    (void)line;
    return fwutils_dstrndup(text, strlen(text));
}
