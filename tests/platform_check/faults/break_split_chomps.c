/* SPDX-License-Identifier: MIT */
/* A split that drops a newline at the end of the text, as a line reader leaves it. */
/*
 * fails: split-pieces
 */
#include "fwutils_parts.h"

void fwutils_piece_taken(const char **piece, size_t *n, const char *end) {
    if (!end && *n && (*piece)[*n - 1] == '\n')
        --*n;
}
