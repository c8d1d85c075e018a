/* SPDX-License-Identifier: MIT */
/* A copy through a buffer of 4 KiB: texts are cut at 4095 bytes. */
/*
 * fails: dstrdup-copies
 */
#include "fwutils_parts.h"

char *fwutils_copy(const char *text, size_t n) {
    if (n > 4095)
        n = 4095;
    return fwutils_filled(fwutils_block(n + 1), text, n);
}
