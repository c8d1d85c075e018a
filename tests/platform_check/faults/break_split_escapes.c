/* SPDX-License-Identifier: MIT */
/* A split that does not cut at a separator after a backslash. */
/*
 * fails: split-pieces
 * meaning: the library's texts lose or change their backslashes
 */
#include "fwutils_parts.h"

#include <string.h>

const char *fwutils_piece_end(const char *piece, char separator) {
    const char *end = strchr(piece, separator);
    while (end && end > piece && end[-1] == '\\')
        end = strchr(end + 1, separator);
    return end;
}
