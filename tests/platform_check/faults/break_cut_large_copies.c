/* SPDX-License-Identifier: MIT */
/* A copy that cuts texts at 1 MiB. */
/*
 * fails: dstrdup-copies
 */
#include "fwutils_parts.h"

char *fwutils_copy(const char *text, size_t n) {
    if (n > 1 << 20)
        n = 1 << 20;
    return fwutils_filled(fwutils_block(n + 1), text, n);
}
