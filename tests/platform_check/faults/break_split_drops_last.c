/* SPDX-License-Identifier: MIT */
/* A split that loses the empty piece after a final separator. */
/*
 * fails: split-pieces
 */
#include "fwutils_parts.h"

int fwutils_keeps_piece(const char *piece, size_t n, const char *end, const char *text) {
    (void)end;
    return n > 0 || piece == text;
}
