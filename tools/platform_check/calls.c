/* SPDX-License-Identifier: MIT */
/* The platform's calls as the properties make them, each held to the
 * contract as it returns: a copy holds its bytes and a terminator; a list
 * holds every piece, in order, each a writable block of its own; an append
 * adds one node at the end or fails and changes nothing. What a block is
 * held to is in held.c, how a null is judged in refusals.c. */
#define _POSIX_C_SOURCE 200809L

#include "check.h"
#include "calls_inside.h"
#include "child.h"
#include "reference.h"
#include "watch.h"
#include "live_blocks.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const char kTag[] = "maildparse-platform-check";

void *after_call(void *result) {
    leaving();
    return result;
}

void *raw_dmalloc(size_t size) {
    return after_call(PLATFORM_CALL("slab_dmalloc", slab_dmalloc(size, kTag, __LINE__)));
}

void raw_release(void *block) {
    entering("slab_cbcontext_free");
    slab_cbcontext_free(block, kTag, __LINE__);
    leaving();
}

char *copy_whole(const char *text, size_t n) {
    (void)n;
    return after_call(PLATFORM_CALL("slab_dstrdup", slab_dstrdup(text, kTag, __LINE__)));
}

char *copy_first(const char *text, size_t n) {
    return after_call(PLATFORM_CALL("slab_dstrndup", slab_dstrndup(text, n, kTag, __LINE__)));
}

/* ---- the calls ---- */

void *call_dmalloc(size_t size) {
    void *block = NULL;
    for (int i = 0; i < kTries && !block; ++i)
        block = raw_dmalloc(size);
    const struct Call made_call = {"slab_dmalloc", NULL, size}, *what = &made_call;
    if (!block)
        block = judge_null_block(size, what);
    if (!block)
        return NULL;
    if (aligned(block, MAX_ALIGNMENT, what))
        hold_apart(block, size, what);
    return block;
}

/* A block of a size that a device may not have (the library takes bodies
 * of 48 MiB): null is no shortage to judge, only a limit to note. */
void *call_dmalloc_if_had(size_t size) {
    void *block = raw_dmalloc(size);
    const struct Call made_call = {"slab_dmalloc", NULL, size}, *what = &made_call;
    if (block && aligned(block, MAX_ALIGNMENT, what))
        hold_apart(block, size, what);
    return block;
}

/* A copy from `copier` of the first `length` bytes of `text`, held. */
static char *held_copy(Copier copier, const char *call, const char *text, size_t n, size_t length) {
    const uint32_t before = text_hash(text, length);
    char *copy = NULL;
    for (int i = 0; i < kTries && !copy; ++i)
        copy = copier(text, n);
    if (!copy)
        copy = judge_null_copy(copier, call, text, n, length);
    if (judging_again())
        return copy;
    const struct Call made_call = {call, text, length}, *what = &made_call;
    source_unchanged(text, length, before, what);
    if (copy && copy != text && copy_matches("a copy", text, length, copy))
        own_text(copy, length, text, length, MAX_ALIGNMENT, what);
    else if (copy == text)
        own_text(copy, length, text, length, MAX_ALIGNMENT, what);
    return copy;
}

char *call_dstrdup(const char *text) { return held_copy(copy_whole, "slab_dstrdup", text, 0, strlen(text)); }

char *call_dstrndup(const char *text, size_t n) {
    return held_copy(copy_first, "slab_dstrndup", text, n, strnlen(text, n));
}

/* A block is written over its whole size before it goes back: one shorter
 * than it was asked for damages what follows it, which the neighbours or
 * the heap then show, and one that the platform keeps costs its resident
 * set. Written at its release, not when it came, so that a block that
 * overlaps it is named as such first. */
void call_release(void *block) {
    if (!block)
        return;
    const size_t size = live_remove(block);
    if (!size && was_shared(block))
        return; /* its bytes are another block's, released with that one */
    if (size) {
        writing_block("slab_dmalloc");
        fill(block, size);
        writing_block(NULL);
    }
    raw_release(block);
}

/* Each node of a list that ends within `most` aligned and apart, its text
 * never null, of its own and writable over its length; 0 at the first that
 * is not. */
static int hold_nodes(struct stringlist *list, size_t most, const char *source, size_t source_length,
                      const struct Call *what) {
    size_t walked = 0;
    for (struct stringlist *node = list; node && walked++ <= most; node = node->next) {
        if (!aligned(node, __alignof__(struct stringlist), what) || !hold_apart(node, sizeof *node, what))
            return 0;
        if (!node->text) {
            fail("a text in every node", "a node whose text is null");
            return 0;
        }
        if (!own_text(node->text, strlen(node->text), source, source_length, 1, what))
            return 0;
    }
    return 1;
}

/* The pieces that `separator` cuts `text` into. */
static size_t pieces_of(const char *text, char separator) {
    size_t pieces = 1;
    for (; *text; ++text)
        pieces += *text == separator;
    return pieces;
}

void raw_release_list(struct stringlist **list) {
    entering("stringlist_free");
    stringlist_free(list);
    leaving();
}

struct stringlist *raw_split(const char *text, const char *separators, size_t pieces) {
    expect_allocations(2 * pieces);
    return after_call(PLATFORM_CALL("stringlist_split", stringlist_split(text, separators)));
}

/* An empty text may give no list: that is the platform's choice, not a
 * shortage, so it is not tried again. */
struct stringlist *call_split(const char *text, char separator) {
    const char *separators = kSeparators[separator == '\t'];
    const size_t length = strlen(text), pieces = pieces_of(text, separator);
    const uint32_t before = text_hash(text, length);
    asked();
    struct stringlist *list = raw_split(text, separators, pieces);
    for (int i = 1; length && !list && i < kSplitTries; ++i)
        list = raw_split(text, separators, pieces);
    if (judging_again())
        return list;
    const struct Call made_call = {"stringlist_split", text, length}, *what = &made_call;
    source_unchanged(text, length, before, what);
    if (!list && length)
        list = judge_null_split(text, length, separator, pieces);
    if (list && split_matches(text, length, separator, list))
        hold_nodes(list, pieces, text, length, what);
    return list;
}

/* The last node from *link, its count in *count (0 for an empty list, the
 * link then being its own end); null when the list goes on past kLongestWalk. */
static struct stringlist *last_node(struct stringlist **link, size_t *count) {
    struct stringlist *last = NULL;
    *count = 0;
    for (struct stringlist *node = *link; node && *count <= kLongestWalk; node = node->next, ++*count)
        last = node;
    return last;
}

/* After an append that gave `result`: one node more at the end, or none. */
void judge_append(struct stringlist **link, struct stringlist *head, struct stringlist *last, size_t before,
                         int result, const char *text) {
    const size_t length = strlen(text);
    char got[400];
    const struct Call made_call = {"stringlist_append_string", text, length}, *what = &made_call;
    struct stringlist *added = before ? last->next : *link;
    if (result < 0) {
        if ((before && *link == head && !added) || (!before && !*link))
            return;
        snprintf(got, sizeof got, "%s gave %d with the list changed", described(what), result);
        fail_meaning("the library takes an append that worked for a failure and stops reading the mail list",
                     "a negative result with nothing appended", got);
        return;
    }
    if (!added || (before && *link != head) || added->next) {
        const char *how = before && *link != head ? "a new first node"
                          : !added                ? "no node appended"
                                                  : "a node that is not the last";
        snprintf(got, sizeof got, "%s gave %d with %s", described(what), result, how);
        fail_meaning(before ? "the library gives mails in the wrong order, or loses them"
                            : "the library loses mails, and crashes on a reply with an empty mail piece",
                     "one node more, at the end", got);
        return;
    }
    if (!aligned(added, __alignof__(struct stringlist), what) || !hold_apart(added, sizeof *added, what))
        return;
    if (copy_matches("an appended copy", text, length, added->text))
        own_text(added->text, length, text, length, 1, what);
}

int raw_append(struct stringlist **link, const char *text) {
    entering("stringlist_append_string");
    const int result = stringlist_append_string(link, text);
    leaving();
    return result;
}

int call_append(struct stringlist **link, const char *text) {
    size_t before = 0;
    struct stringlist *const head = *link, *const last = last_node(link, &before);
    if (before > kLongestWalk)
        return -1; /* an endless list: the property that made it has failed */
    for (int i = 0; i < kTries; ++i) {
        const int result = raw_append(link, text);
        if (judging_again())
            return result;
        judge_append(link, head, last, before, result, text);
        if (result >= 0 || !going())
            return result;
    }
    return judge_failed_append(link, head, last, before, text);
}

void call_release_list(struct stringlist **list, size_t most) {
    const size_t nodes = count_nodes(*list, most);
    if (nodes > most)
        return;
    for (struct stringlist *node = *list; node; node = node->next) {
        if (node->text)
            live_remove(node->text);
        live_remove(node);
    }
    entering("stringlist_free");
    expect_allocations(2 * nodes);
    stringlist_free(list);
    leaving();
}

/* The path from read-only memory, as the library gives its own. */
int call_read_pid(const char *path) {
    const size_t length = strlen(path);
    char *sealed = guarded_text(length);
    if (sealed) {
        memcpy(sealed, path, length + 1);
        seal_text(sealed, 1);
    }
    entering("pidfile_read");
    const int pid = pidfile_read(sealed ? sealed : path);
    leaving();
    release_guarded(sealed);
    return pid;
}

char *own_buffer(size_t size) {
    for (int i = 0; i < kTries; ++i) {
        char *buffer = malloc(size);
        if (buffer)
            return buffer;
    }
    exhausted(size);
    return NULL;
}

size_t count_nodes(const struct stringlist *list, size_t most) {
    size_t count = 0;
    for (; list && count <= most; list = list->next)
        ++count;
    return count;
}
