/* SPDX-License-Identifier: MIT */
/* A bounded copy into a buffer of 64 KiB first: longer ones are refused. */
/*
 * fails: dstrndup-copies
 * meaning: the library fails on replies that it could parse: the platform refuses what memory holds
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

char *slab_dstrndup(const char *text, size_t n, const char *file, int line) {
    (void)file;
    (void)line;
    return n > 64 * 1024 ? NULL : fwutils_dstrndup(text, n);
}
