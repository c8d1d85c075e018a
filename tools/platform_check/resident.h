/* SPDX-License-Identifier: MIT */
/* The resident set, and the properties that wait for it to level off. */
#ifndef PLATFORM_CHECK_RESIDENT_H
#define PLATFORM_CHECK_RESIDENT_H

#include "check.h"

#include <stddef.h>
#include <stdint.h>

/* The resident set in bytes, or -1 when it cannot be read. */
long long resident_bytes(void);
/* Blocks of slab_dmalloc, slab_dstrdup and slab_dstrndup, released (a property of the copies). */
void release_all_three(const void *unused);
/* Not a property: reports the longest text the target can hold. */
void probe_longest(const void *unused);

/* Runs `round` until `churn` bytes (at least four times the bound) have
 * passed through it, and fails when the resident set grows by more than
 * options.release_bound over its level after the first rounds. */
void levels_off(const char *what, void (*round)(void *), void *argument, size_t round_bytes);

#endif
