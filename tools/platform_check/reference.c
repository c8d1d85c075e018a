/* SPDX-License-Identifier: MIT */
/* The contract's reference: what a split and a copy must give, held
 * against what the platform gave, byte for byte, with the difference said
 * in the library's terms. */
#define _POSIX_C_SOURCE 200809L

#include "check.h"
#include "child.h"
#include "generator.h"
#include "reference.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static Again again_of_property;
static __thread int asking_again;

int judging_again(void) { return asking_again; }

void judge_again_with(Again again) { again_of_property = again; }

/* How many bytes short the property's operation comes on a text of
 * `length` plain letters; SIZE_MAX when it cannot be asked. */
static size_t plain_shortfall(size_t length) {
    char *plain = again_of_property && length ? malloc(length + 1) : NULL;
    if (!plain)
        return SIZE_MAX;
    memset(plain, 'a', length);
    plain[length] = '\0';
    asking_again = 1;
    const size_t got = again_of_property(plain, length);
    asking_again = 0;
    free(plain);
    return got > length ? SIZE_MAX : length - got;
}

/* The meaning of a text cut short that follows from its length, not from
 * its bytes: a plain text of the same length comes as short. */
static const char *cut_meaning(size_t length, size_t got_length, char (*cut)[96]) {
    const size_t short_by = length - got_length;
    if (plain_shortfall(length) != short_by)
        return NULL;
    if (plain_shortfall(2 * length) == 2 * length - got_length)
        snprintf(*cut, sizeof *cut, "the library's texts are cut after %zu bytes", got_length);
    else if (short_by == 1)
        snprintf(*cut, sizeof *cut, "the library's texts are cut by one byte");
    else
        snprintf(*cut, sizeof *cut, "the library's texts are cut by %zu bytes", short_by);
    return *cut;
}

void quote_bytes(char *out, size_t size, const char *bytes, size_t length) {
    enum { kShown = 24 };
    size_t used = 0;
    out[0] = '\0';
    used += (size_t)snprintf(out + used, size - used, "\"");
    for (size_t i = 0; i < length && i < kShown && used + 8 < size; ++i) {
        const unsigned char byte = (unsigned char)bytes[i];
        used += (size_t)(byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\'
                             ? snprintf(out + used, size - used, "%c", byte)
                             : snprintf(out + used, size - used, "\\x%02x", byte));
    }
    if (used + 6 < size)
        snprintf(out + used, size - used, "%s\"", length > kShown ? "..." : "");
}

static int all_spaces(const char *bytes, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (bytes[i] != ' ' && bytes[i] != '\t')
            return 0;
    return 1;
}

static int high_byte_before(const char *bytes, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if ((unsigned char)bytes[i] >= 0x80)
            return 1;
    return 0;
}

/* What a difference first seen at byte `at` does to the library's texts,
 * when it is one of the known kinds; null otherwise. */
static const char *difference_meaning(const char *expected, size_t length, const char *got, size_t got_length,
                                      size_t at) {
    static char cut[96];
    const unsigned char wanted = at < length ? (unsigned char)expected[at] : 0;
    if (got_length < length && at == got_length) {
        const char *by_length = cut_meaning(length, got_length, &cut);
        if (by_length)
            return by_length;
        /* Such a text fails among the short ones, which come first and
         * hold every kind: a longer one that stops at a high byte is cut
         * for another reason. */
        if (wanted >= 0x80 && !high_byte_before(expected, at) && length <= kEveryLength)
            return "the library's texts stop at the first byte >= 0x80";
        if (wanted == '\n' && at + 1 == length)
            return "the library's texts lose their final newline: a body's last byte";
        if (all_spaces(expected + at, length - at))
            return "the library's texts lose their trailing spaces";
        if (got_length >= 64) {
            snprintf(cut, sizeof cut, "the library's texts are cut after %zu bytes", got_length);
            return cut;
        }
    }
    if (at < length && at < got_length) {
        if (wanted >= 0x80)
            return "the library's texts have their bytes >= 0x80 changed";
        if (wanted == ' ' || wanted == '\t')
            return "the library's texts lose their leading spaces";
    }
    if ((at > 0 && (expected[at - 1] == '\\' || got[at - 1] == '\\')) || (at < length && wanted == '\\'))
        return "the library's texts lose or change their backslashes";
    if (got_length > length && at == length)
        return "the library's texts run on past their end";
    return NULL;
}

/* Whether the `got` text holds the `length` bytes of `expected`, saying
 * how it differs when not; `what` names the text. */
static void fail_text(const char *what, const char *expected, size_t length, const char *got, size_t got_length);

static int same_text(const char *what, const char *expected, size_t length, const char *got) {
    const size_t got_length = strnlen(got, length + 1);
    if (got_length == length && memcmp(expected, got, length) == 0)
        return 1;
    fail_text(what, expected, length, got, got_length);
    return 0;
}

/* How `got` differs, in a frame of its own: the buffers stay off the stack
 * of every call that matches. */
static __attribute__((noinline)) void fail_text(const char *what, const char *expected, size_t length,
                                                const char *got, size_t got_length) {
    size_t at = 0;
    while (at < length && at < got_length && expected[at] == got[at])
        ++at;
    const size_t from = at > 8 ? at - 8 : 0;
    char wanted[160], came[160], expected_text[256], got_text[256];
    quote_bytes(wanted, sizeof wanted, expected + from, length - from);
    quote_bytes(came, sizeof came, got + from, got_length - from);
    snprintf(expected_text, sizeof expected_text, "%s of %zu bytes, from byte %zu: %s", what, length, from, wanted);
    snprintf(got_text, sizeof got_text, "%zu%s bytes, from byte %zu: %s", got_length,
             got_length > length ? " or more" : "", from, came);
    fail_meaning(difference_meaning(expected, length, got, got_length, at), expected_text, got_text);
}

int copy_matches(const char *what, const char *expected, size_t length, const char *copy) {
    if (!copy) {
        char wanted[96];
        snprintf(wanted, sizeof wanted, "%s of %zu bytes", what, length);
        fail(wanted, "null");
        return 0;
    }
    return same_text(what, expected, length, copy);
}

/* The empty nodes that stand in for a run of `run` empty pieces, of which
 * `edges` (the first or the last piece) must be given and the others may
 * be dropped; the node after them in *node. */
static int empty_run_matches(size_t run, size_t edges, const struct stringlist **node, size_t index) {
    size_t given = 0;
    for (; *node && (*node)->text && !(*node)->text[0] && given <= run; *node = (*node)->next)
        ++given;
    if (given >= edges && given <= run)
        return 1;
    char wanted[96], got[64];
    snprintf(wanted, sizeof wanted, "%zu to %zu empty pieces from piece %zu", edges, run, index + 1);
    snprintf(got, sizeof got, "%zu", given);
    fail_meaning(given < edges ? "the library reads a reply's fields at the wrong places" : NULL, wanted, got);
    return 0;
}

static int pieces_match(const char *text, size_t length, char separator, const struct stringlist *list) {
    if (length == 0) {
        if (!list || (list->text && !list->text[0] && !list->next))
            return 1;
        fail("no list or one empty piece for an empty text", "other pieces");
        return 0;
    }
    const struct stringlist *node = list;
    size_t at = 0, index = 0, run = 0, edges = 0;
    for (;;) {
        const char *end = memchr(text + at, separator, length - at);
        const size_t piece_length = end ? (size_t)(end - text) - at : length - at;
        if (piece_length == 0) {
            ++run;
            edges += at == 0 || !end;
        } else {
            if (run && !empty_run_matches(run, edges, &node, index - run))
                return 0;
            run = edges = 0;
            char what[64];
            snprintf(what, sizeof what, "piece %zu", index + 1);
            if (!node || !node->text)
                return copy_matches(what, text + at, piece_length, NULL);
            if (!same_text(what, text + at, piece_length, node->text))
                return 0;
            node = node->next;
        }
        ++index;
        if (!end)
            break;
        at = (size_t)(end - text) + 1;
    }
    if (run && !empty_run_matches(run, edges, &node, index - run))
        return 0;
    if (node) {
        char wanted[64];
        snprintf(wanted, sizeof wanted, "a list that ends after piece %zu", index);
        fail(wanted, "more pieces");
        return 0;
    }
    return 1;
}

/* Each byte flipped and read back, a word at a time between the edges. */
int writable(char *text, size_t length) {
    volatile unsigned char *bytes = (unsigned char *)text;
    size_t i = 0;
    int ok = 1;
    for (; i < length && ((uintptr_t)(text + i) % sizeof(uintptr_t)) != 0; ++i) {
        const unsigned char saved = bytes[i], flipped = (unsigned char)~saved;
        bytes[i] = flipped;
        ok = ok && bytes[i] == flipped;
        bytes[i] = saved;
    }
    for (; i + sizeof(uintptr_t) <= length; i += sizeof(uintptr_t)) {
        volatile uintptr_t *word = (volatile uintptr_t *)(void *)(text + i);
        const uintptr_t saved = *word;
        *word = ~saved;
        ok = ok && *word == ~saved;
        *word = saved;
    }
    for (; i < length; ++i) {
        const unsigned char saved = bytes[i], flipped = (unsigned char)~saved;
        bytes[i] = flipped;
        ok = ok && bytes[i] == flipped;
        bytes[i] = saved;
    }
    return ok;
}

int split_matches(const char *text, size_t length, char separator, const struct stringlist *list) {
    if (pieces_match(text, length, separator, list))
        return 1;
    char given[160];
    quote_bytes(given, sizeof given, text, length);
    evidence_line("  the text given, %zu bytes, cut at %s: %s\n", length, separator == '\t' ? "tabs" : "commas", given);
    return 0;
}
