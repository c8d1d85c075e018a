/* SPDX-License-Identifier: MIT */
/* The contract's reference: what a split and a copy must give, and how a difference is said. */
#ifndef PLATFORM_CHECK_REFERENCE_H
#define PLATFORM_CHECK_REFERENCE_H

#include "check.h"

#include <stddef.h>
#include <stdint.h>

/* Holds a platform's split of `text` to the reference: every piece that
 * the separators cut, in order, whole; an empty piece between two
 * separators may be missing, and an empty text may give no list. Says how
 * it differs. */
int split_matches(const char *text, size_t length, char separator, const struct stringlist *list);
/* The property's operation again, on a plain text of `length` bytes: the
 * length of what it gave, or SIZE_MAX for none. A difference's meaning
 * follows from how the operation treats a plain text of the same length. */
typedef size_t (*Again)(const char *text, size_t length);
void judge_again_with(Again again);
/* Whether this thread is asking again, for a meaning: what it gets is then
 * measured, not judged. */
int judging_again(void);
/* Holds a copy to the `length` bytes of `expected`; says how it differs. */
int copy_matches(const char *what, const char *expected, size_t length, const char *copy);
/* Whether every byte of `length` can be written and read back; the bytes stay. */
int writable(char *text, size_t length);
/* Writes `bytes` of `length` for the message of a difference: printable
 * bytes as they are, others as \xHH, shortened. */
void quote_bytes(char *out, size_t size, const char *bytes, size_t length);

#endif
