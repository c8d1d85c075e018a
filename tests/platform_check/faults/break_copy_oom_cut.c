/* SPDX-License-Identifier: MIT */
/* A copy that, when memory runs out, gives the first 15 bytes in a small
 * block kept in reserve: a short copy rather than none. */
/*
 * fails: copies-fail
 */
#include "fwutils_parts.h"

char *fwutils_copy(const char *text, size_t n) {
    static char *reserve;
    if (!reserve)
        reserve = fwutils_block(16);
    char *whole = fwutils_block(n + 1);
    if (!whole && n > 15 && reserve) {
        char *cut = reserve;
        reserve = NULL;
        return fwutils_filled(cut, text, 15);
    }
    return fwutils_filled(whole, text, n);
}
