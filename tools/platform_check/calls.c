/* SPDX-License-Identifier: MIT */
/* The platform's calls as the properties make them: a null from an
 * allocating call is the contract's out of memory, so it is tried again,
 * and only memory that stays exhausted is recorded, never judged. */
#define _POSIX_C_SOURCE 200809L

#include "check.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const char kTag[] = "maildparse-platform-check";

enum { kTries = 4, kSplitTries = 8 };

/* The pieces that `separator` cuts `text` into. */
static size_t pieces_of(const char *text, char separator) {
    size_t pieces = 1;
    for (; *text; ++text)
        pieces += *text == separator;
    return pieces;
}

/* Each platform call moves the progress count and is named while under way. */
#define PLATFORM_CALL(name, call) (entering(name), call)

static void *made(void *result) {
    leaving();
    return result;
}

void *dmalloc(size_t size) {
    for (int i = 0; i < kTries; ++i) {
        void *block = made(PLATFORM_CALL("slab_dmalloc", slab_dmalloc(size, kTag, __LINE__)));
        if (block)
            return block;
    }
    exhausted(size);
    return NULL;
}

char *dstrdup(const char *text) {
    for (int i = 0; i < kTries; ++i) {
        char *copy = made(PLATFORM_CALL("slab_dstrdup", slab_dstrdup(text, kTag, __LINE__)));
        if (copy)
            return copy;
    }
    exhausted(strlen(text) + 1);
    return NULL;
}

char *dstrndup(const char *text, size_t n) {
    for (int i = 0; i < kTries; ++i) {
        char *copy = made(PLATFORM_CALL("slab_dstrndup", slab_dstrndup(text, n, kTag, __LINE__)));
        if (copy)
            return copy;
    }
    exhausted(n + 1);
    return NULL;
}

void release(void *block) {
    if (!block)
        return;
    entering("slab_cbcontext_free");
    slab_cbcontext_free(block, kTag, __LINE__);
    leaving();
}

void release_list(struct stringlist **list, size_t most) {
    const size_t nodes = count_nodes(*list, most);
    if (nodes > most)
        return;
    entering("stringlist_free");
    expect_allocations(2 * nodes);
    stringlist_free(list);
    leaving();
}

int read_pid(const char *path) {
    entering("pidfile_read");
    const int pid = pidfile_read(path);
    leaving();
    return pid;
}

/* Whether memory for a text of `length` bytes, and a small split, can be
 * had right now. */
static int memory_at_hand(size_t length) {
    int at_hand = 0;
    for (int i = 0; i < kTries && !at_hand; ++i) {
        void *block = slab_dmalloc(2 * length + 64, kTag, __LINE__);
        char small[] = "a,b";
        struct stringlist *list = stringlist_split(small, kSeparators[0]);
        at_hand = block && list;
        if (block)
            slab_cbcontext_free(block, kTag, __LINE__);
        release_list(&list, 3);
    }
    return at_hand;
}

/* An empty text may give no list: that is the platform's choice, not a
 * shortage, so it is not tried again. A null that asking again does not
 * mend, with memory at hand, is legal all the same (a split takes many
 * allocations, any of which may find memory short now and then): the text
 * is not judged. Only memory that is not at hand stops the property. */
struct stringlist *split(const char *text, char separator) {
    const char *separators = kSeparators[separator == '\t'];
    asked();
    if (!*text)
        return made(PLATFORM_CALL("stringlist_split", stringlist_split(text, separators)));
    const size_t pieces = pieces_of(text, separator);
    for (int i = 0; i < kSplitTries; ++i) {
        expect_allocations(2 * pieces);
        struct stringlist *list = made(PLATFORM_CALL("stringlist_split", stringlist_split(text, separators)));
        if (list)
            return list;
    }
    const size_t length = strlen(text);
    if (memory_at_hand(length))
        null_with_memory_at_hand("stringlist_split");
    else
        exhausted(length + 1);
    return NULL;
}

/* A failure that appended all the same is a fault, not a shortage. The
 * lists appended to here are short, so they are counted. */
int append(struct stringlist **link, const char *text) {
    enum { kLongestList = 1024 };
    for (int i = 0; i < kTries; ++i) {
        const size_t before = count_nodes(*link, kLongestList);
        entering("stringlist_append_string");
        const int result = stringlist_append_string(link, text);
        leaving();
        if (result >= 0)
            return result;
        if (count_nodes(*link, kLongestList) != before) {
            char got[48];
            snprintf(got, sizeof got, "%d with the text appended", result);
            fail_meaning("the library takes an append that worked for a failure and stops reading the mail list",
                         "0 or more, or a negative result with nothing appended", got);
            return result;
        }
    }
    exhausted(strlen(text) + 1);
    return -1;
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
