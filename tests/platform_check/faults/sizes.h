/* SPDX-License-Identifier: MIT */
/* Sizes that the allocator faults single out. */
#ifndef FAULT_SIZES_H
#define FAULT_SIZES_H

#include <stddef.h>

/* Half the alignment that malloc gives (8 bytes where a long double wants
 * 16): a block moved that far is aligned for lesser types only. */
typedef union {
    long double l;
    long long n;
    void *p;
} Widest;
enum { kHalfAlignment = __alignof__(Widest) / 2 };

/* Whether `size` is one of 2^k - 1, 2^k and 2^k + 1, the sizes that a
 * check tries first. */
static inline int beside_a_power(size_t size) {
    return (size & (size - 1)) == 0 || ((size + 1) & size) == 0 || ((size - 1) & (size - 2)) == 0;
}

#endif
