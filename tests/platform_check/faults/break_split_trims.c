/* SPDX-License-Identifier: MIT */
/* A split that trims the spaces around each piece. */
/*
 * fails: split-pieces
 */
#include "fwutils_parts.h"

void fwutils_piece_taken(const char **piece, size_t *n, const char *end) {
    (void)end;
    while (*n && **piece == ' ')
        ++*piece, --*n;
    while (*n && (*piece)[*n - 1] == ' ')
        --*n;
}
