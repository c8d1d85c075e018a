/* SPDX-License-Identifier: MIT */
/* A split that gives the empty piece between two separators that meet. */
#include "fwutils_parts.h"

int fwutils_keeps_piece(const char *piece, size_t n, const char *end, const char *text) {
    (void)piece;
    (void)n;
    (void)end;
    (void)text;
    return 1;
}
