/* SPDX-License-Identifier: MIT */
/* A copy loop on a plain char that is signed: it ends at a negative byte. */
/*
 * fails: dstrdup-copies
 * meaning: the library's texts stop at the first byte >= 0x80
 */
#include "fwutils_parts.h"

char *fwutils_copy(const char *text, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if ((signed char)text[i] <= 0)
            n = i;
    return fwutils_filled(fwutils_block(n + 1), text, n);
}
