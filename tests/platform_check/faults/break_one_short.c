/* SPDX-License-Identifier: MIT */
/* A copy that counts the terminator in n: every text is one byte short. */
/*
 * fails: dstrdup-copies
 * meaning: the library's texts are cut by one byte
 */
#include "fwutils_parts.h"

char *fwutils_copy(const char *text, size_t n) {
    if (n > 0)
        --n;
    return fwutils_filled(fwutils_block(n + 1), text, n);
}
