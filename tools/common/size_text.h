/* SPDX-License-Identifier: MIT */
/* The one reading of a size that both tools take on their command lines,
 * and the one message that refuses one. */
#ifndef MAILDPARSE_TOOLS_SIZE_TEXT_H
#define MAILDPARSE_TOOLS_SIZE_TEXT_H

#include <stddef.h>
#include <stdio.h>

/* The largest size that any option of either tool takes, the same on every
 * target: an eighth of a 32-bit address space, so that no sum or multiple
 * a tool makes of it overflows there. */
#define MAILDPARSE_LARGEST_SIZE ((size_t)512 << 20)

/* Decimal digits, then optionally K, M or G in either case for 2^10, 2^20
 * or 2^30 bytes. The size, or 0 when the text is none of these or its size
 * lies outside smallest to MAILDPARSE_LARGEST_SIZE; a value that would
 * overflow once its unit is applied lies outside. Inline in C and C++
 * alike, so that neither tool links an object of the other's language. */
static inline size_t read_size(const char *text, size_t length, size_t smallest) {
    unsigned shift = 0;
    if (length > 0) {
        const char unit = text[length - 1];
        shift = unit == 'K' || unit == 'k' ? 10 : unit == 'M' || unit == 'm' ? 20 : unit == 'G' || unit == 'g' ? 30 : 0;
    }
    if (shift)
        --length;
    if (length == 0)
        return 0;
    unsigned long long value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        value = value * 10 + (unsigned long long)(text[i] - '0');
        if (value > (unsigned long long)MAILDPARSE_LARGEST_SIZE) /* stops before any digit can overflow */
            return 0;
    }
    if (value > (unsigned long long)(MAILDPARSE_LARGEST_SIZE >> shift) || (size_t)(value << shift) < smallest ||
        value == 0)
        return 0;
    return (size_t)(value << shift);
}

/* What every size option of both tools says of its values:
 * "OPTION takes a size in bytes, or with K, M or G in either case, from
 * SMALLEST to 512M", and `after`. */
#define MAILDPARSE_LARGEST_SIZE_TEXT "512M"
static inline void describe_sizes(char *text, size_t room, const char *option, size_t smallest, const char *after) {
    snprintf(text, room, "%s takes a size in bytes, or with K, M or G in either case, from %zu to "
             MAILDPARSE_LARGEST_SIZE_TEXT "%s", option, smallest, after);
}

#endif
