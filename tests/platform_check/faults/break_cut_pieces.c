/* SPDX-License-Identifier: MIT */
/* A list whose texts are cut at 63 bytes. */
/*
 * fails: split-pieces
 */
#include "fwutils_parts.h"

char *fwutils_node_copy(const char *text, size_t n) {
    if (n > 63)
        n = 63;
    return fwutils_filled(fwutils_allocate(n + 1), text, n);
}
