/* SPDX-License-Identifier: MIT */
/* The platform's calls as the properties make them, each held to the
 * contract as it returns: a block is aligned, writable over its whole size
 * and apart from every live block; a copy holds its bytes and a terminator
 * and leaves its source as it was; a list holds every piece, in order,
 * each a writable block of its own; an append adds one node at the end or
 * fails and changes nothing. A null is the contract's out of memory only
 * when memory is short at that size: one that comes for one input while
 * the allocator hands out a block of its size is a refusal, a fault. */
#define _POSIX_C_SOURCE 200809L

#include "check.h"
#include "calls.h"
#include "child.h"
#include "reference.h"
#include "watch.h"
#include "live_blocks.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const char kTag[] = "maildparse-platform-check";

/* kTurns: how often a refused input and another of its size are asked by
 * turns, so that memory short by chance is never taken for a refusal. */
enum { kTries = 4, kSplitTries = 8, kTurns = 8, kLongestWalk = 1 << 22 };

/* Each platform call moves the progress count and is named while under way. */
#define PLATFORM_CALL(name, call) (entering(name), call)

static void *made(void *result) {
    leaving();
    return result;
}

static void *raw_dmalloc(size_t size) {
    return made(PLATFORM_CALL("slab_dmalloc", slab_dmalloc(size, kTag, __LINE__)));
}

static void raw_release(void *block) {
    entering("slab_cbcontext_free");
    slab_cbcontext_free(block, kTag, __LINE__);
    leaving();
}

/* ---- what a result is held to ---- */

/* A call and what it was given, said only when it shows a fault. */
struct Call {
    const char *name;
    const char *text; /* or null, for a block of `length` bytes */
    size_t length;
};

/* "slab_dstrdup(a text of 40 bytes: \"...\")", or "slab_dmalloc(24)". */
static const char *described(const struct Call *call) {
    static __thread char out[256];
    char quoted[160];
    if (!call->text) {
        snprintf(out, sizeof out, "%s(%zu)", call->name, call->length);
        return out;
    }
    quote_bytes(quoted, sizeof quoted, call->text, call->length);
    snprintf(out, sizeof out, "%s(a text of %zu bytes: %s)", call->name, call->length, quoted);
    return out;
}

static const char kOverlapMeaning[] = "the library's records overlap: wrong texts, or a crash";

/* Blocks that overlapped a live one when they came: the same bytes twice,
 * which the check does not release a second time. */
enum { kSharedKept = 64 };
static void *shared_blocks[kSharedKept];

static void keep_shared(void *block) {
    for (int i = 0; i < kSharedKept; ++i)
        if (__atomic_compare_exchange_n(&shared_blocks[i], &(void *){NULL}, block, 0, __ATOMIC_RELAXED,
                                        __ATOMIC_RELAXED))
            return;
}

static int was_shared(void *block) {
    for (int i = 0; i < kSharedKept; ++i)
        if (__atomic_load_n(&shared_blocks[i], __ATOMIC_RELAXED) == block)
            return 1;
    return 0;
}

/* Holds [block, block + size) apart from every live block; `what` says
 * which call gave it, for which input. */
static int hold_apart(void *block, size_t size, const struct Call *what) {
    struct LiveBlock met;
    if (live_add(block, size, &met) != 0)
        return 1; /* added, or a table that could not grow: then it is not held */
    keep_shared(block);
    char got[400];
    snprintf(got, sizeof got, "%s at %p, %zu bytes, inside a live block of %zu bytes at %p", described(what), block, size,
             met.size, (void *)met.start);
    fail_meaning(kOverlapMeaning, "a block apart from every live block", got);
    return 0;
}

static int aligned(const void *block, size_t alignment, const struct Call *what) {
    if ((uintptr_t)block % alignment == 0)
        return 1;
    char expected[64], got[320];
    snprintf(expected, sizeof expected, "blocks aligned to %zu bytes", alignment);
    snprintf(got, sizeof got, "%s at %p", described(what), block);
    fail_meaning("the library's mail entries are misaligned: a crash on strict targets", expected, got);
    return 0;
}

/* A block's every byte written (of one past 1 MiB, a byte of each
 * kilobyte, and the last kilobyte whole). */
static void fill(unsigned char *block, size_t size) {
    enum { kWhole = 1 << 20, kStride = 1024, kHuge = 8 << 20, kHugeStride = 1 << 20 };
    if (size <= kWhole) {
        memset(block, 0xa5, size);
        return;
    }
    /* Past 8 MiB, a byte of each MiB: a huge block costs a few pages, not its size. */
    const size_t stride = size > kHuge ? kHugeStride : kStride;
    for (size_t i = 0; i + kStride < size; i += stride)
        block[i] = 0xa5;
    memset(block + size - kStride, 0xa5, kStride);
}



/* A small hash of a text's bytes: a call that writes into its source
 * changes it. A sealed text cannot change: a write there is a crash. */
static uint32_t text_hash(const char *text, size_t length) {
    if (in_sealed_text(text, length))
        return 0;
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ (unsigned char)text[i]) * 16777619u;
    return hash;
}

static void source_unchanged(const char *text, size_t length, uint32_t before, const struct Call *what) {
    if (text_hash(text, length) == before)
        return;
    char got[320];
    snprintf(got, sizeof got, "the text given to %s changed", described(what));
    fail_meaning("the library's parses change the caller's reply", "the text given left as it was", got);
}

/* A text the platform made for the check: writable, a block of its own,
 * outside the text it came from, and a copy's aligned as a block is (a
 * piece's text may lie anywhere). */
static int own_text(char *copy, size_t length, const char *source, size_t source_length, size_t alignment,
                    const struct Call *what) {
    if (copy >= source && copy <= source + source_length) {
        char got[320];
        snprintf(got, sizeof got, "%s gave the text it was given", described(what));
        fail("a copy of its own", got);
        return 0;
    }
    if (!writable(copy, length)) {
        char got[320];
        snprintf(got, sizeof got, "%s gave a text that cannot be written", described(what));
        fail("a copy that can be written", got);
        return 0;
    }
    return aligned(copy, alignment, what) && hold_apart(copy, length + 1, what);
}

/* ---- nulls: out of memory, or a refusal ---- */

/* Whether the allocator hands out a block of `size` bytes now. */
static int block_at_hand(size_t size) {
    for (int i = 0; i < kTries; ++i) {
        void *block = raw_dmalloc(size);
        if (block) {
            raw_release(block);
            return 1;
        }
    }
    return 0;
}

/* `length` plain letters, with the separators of `text` where it has them:
 * another input of the same size, and as many pieces. */
static char *plain_like(const char *text, size_t length, char separator) {
    char *plain = malloc(length + 1);
    for (size_t i = 0; plain && i < length; ++i)
        plain[i] = separator && text[i] == separator ? separator : 'a';
    if (plain)
        plain[length] = '\0';
    return plain;
}

/* In a thread property's worker, other threads' calls come between this
 * one's turns, and on a platform whose nulls follow a count of all calls
 * the turns no longer compare like with like: refusals are judged by the
 * properties of one thread, and a worker's nulls are legal. */
static __thread int in_worker;

void calls_from_a_worker(void) { in_worker = 1; }

static void fail_refusal(const struct Call *what, const char *why) {
    if (in_worker) {
        null_with_memory_at_hand(what->name);
        return;
    }
    char got[512];
    snprintf(got, sizeof got, "null %d times for %s, while %s", kTries, described(what), why);
    fail_meaning("the library fails on replies that it could parse: the platform refuses what memory holds",
                 "null only when memory is exhausted", got);
}

typedef char *(*Copier)(const char *text, size_t n);

static char *copy_whole(const char *text, size_t n) {
    (void)n;
    return made(PLATFORM_CALL("slab_dstrdup", slab_dstrdup(text, kTag, __LINE__)));
}

static char *copy_first(const char *text, size_t n) {
    return made(PLATFORM_CALL("slab_dstrndup", slab_dstrndup(text, n, kTag, __LINE__)));
}

/* A copy of `length` bytes came null kTries times: memory exhausted at its
 * size, or a null that asking again mends, or a refusal: of this input,
 * when a plain text of the same size is copied at every turn while this
 * one never is; of the size, when no text of it is copied while the
 * allocator hands out such a block. The copy, when mended. */
static char *judge_null_copy(Copier copier, const char *call, const char *text, size_t n, size_t length) {
    if (!block_at_hand(length + 1)) {
        exhausted(length + 1);
        return NULL;
    }
    char *plain = plain_like(text, length, 0);
    int plain_copied = 0;
    for (int turn = 0; plain && turn < kTurns; ++turn) {
        char *plain_copy = copier(plain, length);
        if (plain_copy) {
            ++plain_copied;
            raw_release(plain_copy);
        }
        char *copy = copier(text, n);
        if (copy) {
            free(plain);
            return copy;
        }
    }
    char why[128];
    const struct Call made_call = {call, text, length}, *what = &made_call;
    if (plain_copied == kTurns) {
        fail_refusal(what, "a plain text of the same length is copied at every turn");
    } else if (plain && plain_copied == 0 && block_at_hand(length + 1)) {
        snprintf(why, sizeof why, "no text of its length is copied, and slab_dmalloc hands out %zu bytes at once",
                 length + 1);
        fail_refusal(what, why);
    } else {
        exhausted(length + 1); /* memory that comes and goes: short now and then */
    }
    free(plain);
    return NULL;
}

/* A block of `size` bytes came null kTries times: exhausted at this size,
 * unless a larger block comes at every turn while this one never does: a
 * band of sizes refused. The block, when asking again mended it. */
static void *judge_null_block(size_t size, const struct Call *what) {
    const size_t larger_size = 2 * size + 4096;
    int larger_came = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
        void *larger = raw_dmalloc(larger_size);
        if (larger) {
            ++larger_came;
            raw_release(larger);
        }
        void *block = raw_dmalloc(size);
        if (block)
            return block;
    }
    if (larger_came == kTurns) {
        char why[96];
        snprintf(why, sizeof why, "a block of %zu bytes comes at every turn", larger_size);
        fail_refusal(what, why);
    } else {
        exhausted(size);
    }
    return NULL;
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

static void raw_release_list(struct stringlist **list) {
    entering("stringlist_free");
    stringlist_free(list);
    leaving();
}

/* Whether memory for a text of `length` bytes, and a small split, can be
 * had right now. */
static int memory_at_hand(size_t length) {
    int at_hand = 0;
    for (int i = 0; i < kTries && !at_hand; ++i) {
        void *block = raw_dmalloc(2 * length + 64);
        char small[] = "a,b";
        entering("stringlist_split");
        struct stringlist *list = stringlist_split(small, kSeparators[0]);
        leaving();
        at_hand = block && list;
        if (block)
            raw_release(block);
        if (list)
            raw_release_list(&list);
    }
    return at_hand;
}

static struct stringlist *raw_split(const char *text, const char *separators, size_t pieces) {
    expect_allocations(2 * pieces);
    return made(PLATFORM_CALL("stringlist_split", stringlist_split(text, separators)));
}

/* A split of `length` bytes gave null kSplitTries times. A split makes many
 * allocations, any of which may find memory short now and then: with memory
 * at hand, that is legal, counted and noted, unless a plain text of the
 * same length and pieces is split at every turn while this one never is:
 * then this input is refused. The list, when asking again mended it. */
static struct stringlist *judge_null_split(const char *text, size_t length, char separator, size_t pieces) {
    if (!memory_at_hand(length)) {
        exhausted(length + 1);
        return NULL;
    }
    const char *separators = kSeparators[separator == '\t'];
    char *plain = plain_like(text, length, separator);
    int plain_split = 0;
    for (int turn = 0; plain && turn < kTurns; ++turn) {
        struct stringlist *other = raw_split(plain, separators, pieces);
        if (other) {
            ++plain_split;
            raw_release_list(&other);
        }
        struct stringlist *list = raw_split(text, separators, pieces);
        if (list) {
            free(plain);
            return list;
        }
    }
    if (plain_split == kTurns) {
        const struct Call what = {"stringlist_split", text, length};
        fail_refusal(&what, "a plain text of the same length and pieces is split at every turn");
    } else {
        null_with_memory_at_hand("stringlist_split");
    }
    free(plain);
    return NULL;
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
static void judge_append(struct stringlist **link, struct stringlist *head, struct stringlist *last, size_t before,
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

static int raw_append(struct stringlist **link, const char *text) {
    entering("stringlist_append_string");
    const int result = stringlist_append_string(link, text);
    leaving();
    return result;
}

/* An append to a list of `before` nodes failed kTries times: exhausted
 * unless a block of the text's size is at hand; then a refusal when a plain
 * text of its length is appended (to a list of its own) at every turn while
 * this one never is, or when none is. Its result, when asking again mended it. */
static int judge_failed_append(struct stringlist **link, struct stringlist *head, struct stringlist *last,
                               size_t before, const char *text) {
    const size_t length = strlen(text);
    if (!block_at_hand(length + 1)) {
        exhausted(length + 1);
        return -1;
    }
    char *plain = plain_like(text, length, 0);
    int plain_appended = 0;
    for (int turn = 0; plain && turn < kTurns && going(); ++turn) {
        struct stringlist *other = NULL;
        if (raw_append(&other, plain) >= 0)
            ++plain_appended;
        raw_release_list(&other);
        const int result = raw_append(link, text);
        judge_append(link, head, last, before, result, text);
        if (result >= 0 || !going()) {
            free(plain);
            return result;
        }
    }
    const struct Call made_call = {"stringlist_append_string", text, length}, *what = &made_call;
    if (plain_appended == kTurns)
        fail_refusal(what, "a plain text of the same length is appended at every turn");
    else if (plain && plain_appended == 0 && block_at_hand(length + 1))
        fail_refusal(what, "no text of its length is appended, and slab_dmalloc hands out a block of its size at once");
    else
        exhausted(length + 1);
    free(plain);
    return -1;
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
