/* SPDX-License-Identifier: MIT */
/* A split that aborts on the empty piece between two separators that meet. */
/*
 * fails: split-choices
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <stdlib.h>
#include <string.h>

struct stringlist *stringlist_split(const char *text, const char *separator) {
    for (const char *at = strchr(text, separator[0]); at; at = strchr(at + 1, separator[0]))
        if (at[1] == separator[0])
            abort();
    return fwutils_split(text, separator);
}
