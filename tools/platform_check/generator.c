/* SPDX-License-Identifier: MIT */
/* Generated texts: a seeded random source, the lengths of a sweep, texts
 * of every kind, and the sweep that hands each to a property's step. */
#define _POSIX_C_SOURCE 200809L

#include "check.h"
#include "calls.h"
#include "child.h"
#include "generator.h"
#include "watch.h"

#include <stdlib.h>
#include <string.h>

void seed_random(struct Random *random, unsigned salt) {
    random->state = run_options()->seed ^ ((uint64_t)salt * 0x9e3779b97f4a7c15ULL);
    random->pooled = 0;
}

/* splitmix64: small, and the same sequence on every target. */
uint64_t next_random(struct Random *random) {
    uint64_t z = (random->state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

unsigned next_byte(struct Random *random) {
    if (random->pooled == 0) {
        random->pool = next_random(random);
        random->pooled = 8;
    }
    const unsigned byte = (unsigned)(random->pool & 0xff);
    random->pool >>= 8;
    --random->pooled;
    return byte;
}

/* Past kEveryLengthTo, each power of two gives its sides and two lengths
 * drawn between it and the power before: a platform that goes wrong
 * between the powers is met too. */
enum { kFirstPower = 13, kSidesOfPower = 3, kDrawnPerOctave = 2, kPerOctave = kSidesOfPower + kDrawnPerOctave };

/* A length between power / 2 + 1 and `power` - 1, drawn from the seed. */
static size_t drawn_length(size_t power, size_t draw) {
    struct Random random;
    random.state = run_options()->seed ^ ((uint64_t)power * 0xd1b54a32d192ed03ULL) ^ draw;
    return power / 2 + 2 + (size_t)(next_random(&random) % (power / 2 - 3));
}

size_t sweep_length(size_t index) {
    if (index <= kEveryLengthTo)
        return index;
    index -= kEveryLengthTo + 1;
    const size_t power = (size_t)1 << (kFirstPower + index / kPerOctave), in_octave = index % kPerOctave;
    const size_t length = in_octave < kSidesOfPower ? power - 1 + in_octave : drawn_length(power, in_octave);
    return power > run_options()->longest_text + 1 || length > run_options()->longest_text ? SIZE_MAX : length;
}

/* Bytes that platforms are known to mishandle, mixed into dense texts. */
static const unsigned char kAwkward[] = {' ', '\t', '\r', '\n', '\\', ',', 0x7f, 0x80, 0xc3, 0xa9, 0xff};

/* Random bytes from 1 to 255 over [from, to), eight from each draw: below
 * `separating` (out of 256) a byte is the separator, and elsewhere never. */
static void random_run(char *text, size_t from, size_t to, char separator, unsigned separating,
                       struct Random *random) {
    const unsigned char other = (unsigned char)separator ^ 0x40; /* what a drawn separator becomes */
    while (from < to) {
        uint64_t draw = next_random(random);
        for (int k = 0; k < 8 && from < to; ++k, draw >>= 8) {
            const unsigned char byte = (unsigned char)draw;
            text[from++] = byte < separating ? separator
                           : byte == 0 || byte == (unsigned char)separator ? (char)(byte ? other : 1)
                                                                            : (char)byte;
        }
    }
}

/* Separators side by side among awkward bytes, over the whole text. */
static void separators_among_awkward(char *text, size_t length, char separator, struct Random *random) {
    for (size_t i = 0; i < length;) {
        uint64_t draw = next_random(random);
        for (int k = 0; k < 8 && i < length; ++k, draw >>= 8)
            text[i++] = draw & 1 ? separator : (char)kAwkward[((draw & 0xff) >> 1) % COUNT(kAwkward)];
    }
}

/* Separators and awkward bytes at the edges: both ends, both sides of every
 * 4 KiB window and of every power of two; each position on its own. */
static void mark_edges(char *text, size_t length, char separator) {
    enum { kWindow = 4096 };
#define MARK(i) (text[(i)] = (i) % 2 ? separator : (char)kAwkward[((i) / 2) % COUNT(kAwkward)])
    if (length == 0)
        return;
    MARK(0);
    MARK(length - 1);
    for (size_t at = kWindow; at < length; at += kWindow) {
        MARK(at);
        MARK(at - 1);
    }
    for (size_t power = 1; power < length; power *= 2) {
        MARK(power);
        MARK(power - 1);
        if (power > length / 2)
            break;
    }
#undef MARK
}

void generate_text(char *text, size_t length, unsigned kind, char separator, struct Random *random) {
    const size_t start = next_byte(random);
    switch (kind % kTextKinds) {
    case 0: /* every byte value in turn */
        for (size_t i = 0; i < length; ++i)
            text[i] = (char)(1 + (start + i) % 255);
        break;
    case 1: /* separators now and then */
        random_run(text, 0, length, separator, 8, random);
        break;
    case 2: /* separators side by side, among awkward bytes */
        separators_among_awkward(text, length, separator, random);
        break;
    case 3: /* only separators */
        memset(text, separator, length);
        break;
    case 4: /* a separator at each end and a pair in the middle */
        random_run(text, 0, length, separator, 0, random);
        if (length) {
            text[0] = text[length - 1] = separator;
            if (length > 4)
                text[length / 2] = text[length / 2 + 1] = separator;
        }
        break;
    case 6: /* awkward bytes at the text's ends and beside a separator in the middle, by turns */
        random_run(text, 0, length, separator, 0, random);
        if (length > 3) {
            text[length / 2 - 1] = (char)kAwkward[(length + 5) % COUNT(kAwkward)];
            text[length / 2] = separator;
            text[length / 2 + 1] = (char)kAwkward[(length + 7) % COUNT(kAwkward)];
        }
        if (length) {
            text[0] = (char)kAwkward[length % COUNT(kAwkward)];
            text[length - 1] = (char)kAwkward[(length + 3) % COUNT(kAwkward)];
        }
        break;
    case 7: /* separators and awkward bytes at the edges */
        random_run(text, 0, length, separator, 0, random);
        mark_edges(text, length, separator);
        break;
    default: /* no separator */
        random_run(text, 0, length, separator, 0, random);
        break;
    }
    text[length] = '\0';
}

/* Small texts come in every kind; long ones in the kinds that make few
 * pieces, so that a small target holds them. */
static unsigned kinds_of(size_t length) { return length <= kSmallText ? kTextKinds : 1; }

unsigned kind_of(size_t length, size_t index, unsigned k) {
    static const unsigned kLongKinds[] = {0, 5, 7, 1};
    if (length <= kSmallText)
        return k;
    return kLongKinds[index % (length <= kSparseUpTo ? 4 : 3)];
}

char *new_text(size_t length, unsigned kind, char separator, struct Random *random) {
    char *text = own_buffer(length + 1);
    if (text)
        generate_text(text, length, kind, separator, random);
    return text;
}

void sweep_texts(unsigned salt, size_t up_to, size_t extra, int tabs_too, SweepStep step, const void *context) {
    struct Random random;
    seed_random(&random, salt);
    for (size_t index = 0; going(); ++index) {
        const size_t length = sweep_length(index);
        if (length == SIZE_MAX || length > up_to)
            return;
        for (unsigned k = 0; k < kinds_of(length) && going(); ++k) {
            const char separator = tabs_too && (index + k) % 2 ? '\t' : ',';
            const size_t whole = length + ((index + k) % 2 ? extra : 0);
            char *text = guarded_text(whole);
            if (!text)
                return;
            generate_text(text, whole, kind_of(length, index, k), separator, &random);
            seal_text(text, 1);
            step(text, length, index, separator, context);
            release_guarded(text);
        }
    }
}
