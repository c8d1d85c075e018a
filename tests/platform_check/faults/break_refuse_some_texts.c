/* SPDX-License-Identifier: MIT */
/* A copy that never copies a text of some two first bytes. */
/*
 * fails: dstrdup-copies
 * meaning: the library fails on replies that it could parse: the platform refuses what memory holds
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

char *slab_dstrdup(const char *text, const char *file, int line) {
    (void)file;
    (void)line;
    if (text[0] && text[1] && ((unsigned char)text[0] + (unsigned char)text[1]) % 7 == 0)
        return NULL;
    return fwutils_dstrdup(text);
}
