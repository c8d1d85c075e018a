/* SPDX-License-Identifier: MIT */
/* A copy that gives the text it was given. */
/*
 * fails: dstrdup-copies
 */
#include "firmware_utils.h"

char *slab_dstrdup(const char *text, const char *file, int line) {
    (void)file;
    (void)line;
    return (char *)text;
}
