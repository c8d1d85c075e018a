/* SPDX-License-Identifier: MIT */
/* A split that writes its separator back as it was, as a tokenizer that marks
 * its place does: only a separator in memory that cannot be written shows it. */
/*
 * fails: split-leaves-text
 * says: writing into the separator it was given
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

struct stringlist *stringlist_split(const char *text, const char *separator) {
    *(volatile char *)separator = separator[0];
    return fwutils_split(text, separator);
}
