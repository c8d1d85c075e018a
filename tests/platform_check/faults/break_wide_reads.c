/* SPDX-License-Identifier: MIT */
/* A bounded copy in pieces of 16 bytes, each read whole: up to 15 bytes past
 * n and past the terminator are read, though none is written. */
/*
 * fails: dstrndup-copies
 * meaning: the library can crash where a reply ends at the end of a page
 * says: reading past the end of the text
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <string.h>

char *slab_dstrndup(const char *text, size_t n, const char *file, int line) {
    (void)file;
    (void)line;
    char *copy = fwutils_block(n + 1);
    for (size_t at = 0; copy && at < n; at += 16) {
        char piece[16];
        memcpy(piece, text + at, sizeof piece);
        memcpy(copy + at, piece, n - at < 16 ? n - at : 16);
    }
    if (copy)
        copy[n] = '\0';
    return copy;
}
