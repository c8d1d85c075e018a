/* SPDX-License-Identifier: MIT */
/* A split that gives no empty piece anywhere, as strtok. */
/*
 * fails: split-pieces
 */
#include "fwutils_parts.h"

int fwutils_keeps_piece(const char *piece, size_t n, const char *end, const char *text) {
    (void)piece;
    (void)end;
    (void)text;
    return n > 0;
}
