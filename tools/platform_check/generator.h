/* SPDX-License-Identifier: MIT */
/* Generated texts: a seeded random source, the lengths of a sweep, texts of every kind. */
#ifndef PLATFORM_CHECK_GENERATOR_H
#define PLATFORM_CHECK_GENERATOR_H

#include "check.h"

#include <stddef.h>
#include <stdint.h>

struct Random {
    uint64_t state, pool; /* pool: bytes of a draw not used yet */
    unsigned pooled;
};
void seed_random(struct Random *random, unsigned salt);
uint64_t next_random(struct Random *random);
/* Eight random bits; a draw serves eight of them, for 32-bit targets. */
unsigned next_byte(struct Random *random);

/* The lengths of a sweep: every one from 0 to kEveryLengthTo, then in each
 * octave both sides of its power of two and two lengths drawn from the
 * seed, up to options.longest_text; SIZE_MAX past the last. Texts up to
 * kSmallText come in every kind, up to kSparseUpTo in four (by turns),
 * longer ones in three. */
enum { kEveryLength = 64, kSmallText = 64, kEveryLengthTo = 4096, kSparseUpTo = 64 * 1024 };
size_t sweep_length(size_t index);

/* The kinds of generated text: every byte value in turn, separators rare,
 * dense, alone, at both ends, absent, awkward bytes (spaces, CR, LF,
 * backslash, high bytes) at the ends of the text and of its pieces, or
 * separators and awkward bytes at every edge: both ends, both sides of each
 * 4 KiB window and of each power of two. */
enum { kTextKinds = 8 };
/* Fills `length` bytes of `text` (1 to 255 each) and its terminator. */
void generate_text(char *text, size_t length, unsigned kind, char separator, struct Random *random);
/* The kind of the k-th text of `length` at `index` in a sweep: k for a
 * small text, else one of the kinds that make few pieces. */
unsigned kind_of(size_t length, size_t index, unsigned k);
/* A generated text of `length` bytes in a buffer of the check's own. */
char *new_text(size_t length, unsigned kind, char separator, struct Random *random);

/* What a sweep does with one of its texts: the first `length` bytes of
 * `text`, at `index` in the sweep, cut by `separator`; `context` is the
 * caller's. */
typedef void (*SweepStep)(char *text, size_t length, size_t index, char separator, const void *context);
/* Every text of the sweep up to `up_to` bytes, short ones in every kind,
 * read-only, its terminator against a page that cannot be touched; every
 * other one runs on for `extra` bytes, and with `tabs_too` half are cut at
 * tabs. */
void sweep_texts(unsigned salt, size_t up_to, size_t extra, int tabs_too, SweepStep step, const void *context);

#endif
