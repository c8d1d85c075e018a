/* SPDX-License-Identifier: MIT */
/* A copy that every 64th time, for a text of 16 bytes or more, writes it
 * into a block 9 bytes short. */
/*
 * fails: dstrdup-copies
 */
#include "fwutils_parts.h"

char *fwutils_copy(const char *text, size_t n) {
    static unsigned long copies;
    if (n >= 16 && __atomic_add_fetch(&copies, 1, __ATOMIC_RELAXED) % 64 == 0)
        return fwutils_filled(fwutils_block(n - 8), text, n);
    return fwutils_filled(fwutils_block(n + 1), text, n);
}
