/* SPDX-License-Identifier: MIT */
/* The one reading of a size that both tools take on their command lines. */
#ifndef MAILDPARSE_TOOLS_SIZE_TEXT_H
#define MAILDPARSE_TOOLS_SIZE_TEXT_H

#include <stddef.h>

/* Decimal digits (1 to 19 of them), then optionally K, M or G in either case
 * for 2^10, 2^20 or 2^30 bytes. The size, or 0 when the text is none of these,
 * is 0, or is larger than `largest`. Inline in C and C++ alike, so that
 * neither tool links an object of the other's language. */
static inline size_t read_size(const char *text, size_t length, size_t largest) {
    unsigned shift = 0;
    if (length > 0) {
        const char unit = text[length - 1];
        shift = unit == 'K' || unit == 'k' ? 10 : unit == 'M' || unit == 'm' ? 20 : unit == 'G' || unit == 'g' ? 30 : 0;
    }
    if (shift)
        --length;
    if (length == 0 || length > 19)
        return 0;
    unsigned long long value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        value = value * 10 + (unsigned long long)(text[i] - '0');
    }
    if (value == 0 || value > (unsigned long long)(largest >> shift))
        return 0;
    return (size_t)(value << shift);
}

#endif
