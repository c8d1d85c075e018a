// SPDX-License-Identifier: MIT
// A plain platform for benchmarks: each allocator call is malloc, strdup,
// strndup or free, and a string list is a chain of plain nodes, as in a
// firmware's release build. Linked into a benchmark executable and exported
// from it, these definitions take the place of the stand-in's for the
// library's calls, so the parse's own cost is not hidden by the checking
// allocator's bookkeeping. It counts allocating calls, and nothing else.
#include "firmware_utils.h"
#include "plain_platform.h"
#include "split_pieces.h"

#include <cstdlib>
#include <cstring>

namespace {
unsigned long calls = 0;

stringlist *new_node(const char *text, size_t n) {
    auto *node = static_cast<stringlist *>(std::malloc(sizeof(stringlist)));
    if (!node)
        return nullptr;
    node->text = strndup(text, n);
    node->next = nullptr;
    if (!node->text) {
        std::free(node);
        return nullptr;
    }
    return node;
}
} // namespace

unsigned long plain_allocating_calls() { return calls; }
void plain_reset_calls() { calls = 0; }

extern "C" {

void *slab_dmalloc(size_t size, const char *, int) {
    ++calls;
    return std::malloc(size);
}

char *slab_dstrdup(const char *text, const char *, int) {
    ++calls;
    return strdup(text);
}

char *slab_dstrndup(const char *text, size_t n, const char *, int) {
    ++calls;
    return strndup(text, n);
}

void slab_cbcontext_free(void *block, const char *, int) { std::free(block); }

void stringlist_free(stringlist **head) {
    for (stringlist *node = *head; node;) {
        stringlist *next = node->next;
        std::free(node->text);
        std::free(node);
        node = next;
    }
    *head = nullptr;
}

stringlist *stringlist_split(const char *text, const char *separator) {
    ++calls;
    return split_pieces(text, separator[0], new_node, [](stringlist *head) { stringlist_free(&head); });
}

int stringlist_append_string(stringlist **head, const char *text) {
    ++calls;
    stringlist *node = new_node(text, std::strlen(text));
    if (!node)
        return -1;
    while (*head)
        head = &(*head)->next;
    *head = node;
    return 0;
}

int pidfile_read(const char *) { return 0; }

} // extern "C"
