/* SPDX-License-Identifier: MIT */
/* What the parts of our own firmware utility library share: its one heap. */
#ifndef FWUTILS_PARTS_H
#define FWUTILS_PARTS_H

#include <stddef.h>

/* Every allocation, blocks and list nodes alike: a firmware has one heap
 * (FLAKY and SMALL_ARENA act here). */
void *fwutils_allocate(size_t size);

/* `copy`, when there is one, filled with the n bytes of text and a terminator. */
char *fwutils_filled(char *copy, const char *text, size_t n);

#endif
