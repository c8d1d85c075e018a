/* SPDX-License-Identifier: MIT */
/* A split that gives no piece for an empty text. */
#include "firmware_utils.h"
#include "fwutils_parts.h"

struct stringlist *stringlist_split(const char *text, const char *separator) {
    return *text ? fwutils_split(text, separator) : NULL;
}
