/* SPDX-License-Identifier: MIT */
/* The table of live blocks: a treap of disjoint address ranges, ordered by
 * start, whose priorities are a hash of the start, in one array of nodes
 * of the check's own (a list of 200,000 pieces is 400,000 blocks). */
#define _POSIX_C_SOURCE 200809L

#include "live_blocks.h"

#include <pthread.h>
#include <stdlib.h>

#define kNone 0xffffffffu

struct Node {
    uintptr_t start;
    uint32_t size, left, right; /* blocks of 4 GiB and more are held as 4 GiB less a byte */
};

static struct Table {
    pthread_mutex_t lock;
    struct Node *nodes;
    uint32_t capacity, used, root, free_list;
} table = {PTHREAD_MUTEX_INITIALIZER, NULL, 0, 0, kNone, kNone};

static uint32_t priority(uintptr_t start) {
    uint64_t z = (uint64_t)start * 0x9e3779b97f4a7c15ULL;
    return (uint32_t)((z ^ (z >> 29)) >> 16);
}

static uintptr_t end_of(const struct Node *node) { return node->start + node->size; }

/* A node of the array, grown by half when full; kNone when it cannot grow. */
static uint32_t new_node(uintptr_t start, size_t size) {
    uint32_t at = table.free_list;
    if (at != kNone) {
        table.free_list = table.nodes[at].left;
    } else {
        if (table.used == table.capacity) {
            const uint32_t capacity = table.capacity ? table.capacity + table.capacity / 2 : 1024;
            struct Node *grown = capacity > table.capacity ? realloc(table.nodes, (size_t)capacity * sizeof *grown) : NULL;
            if (!grown)
                return kNone;
            table.nodes = grown;
            table.capacity = capacity;
        }
        at = table.used++;
    }
    struct Node *node = &table.nodes[at];
    node->start = start;
    node->size = size >= 0xffffffffu ? 0xfffffffeu : (uint32_t)(size ? size : 1);
    node->left = node->right = kNone;
    return at;
}

/* The node of the tree under `at` that overlaps [start, end), or kNone: the
 * ranges are apart, so one comparison a level tells which side to take. */
static uint32_t overlapping(uint32_t at, uintptr_t start, uintptr_t end) {
    while (at != kNone) {
        const struct Node *node = &table.nodes[at];
        if (end_of(node) <= start)
            at = node->right;
        else if (node->start >= end)
            at = node->left;
        else
            return at;
    }
    return kNone;
}

/* Splits the tree under `at` into the starts below `start` and the rest. */
static void split_tree(uint32_t at, uintptr_t start, uint32_t *below, uint32_t *rest) {
    uint32_t *low = below, *high = rest;
    while (at != kNone) {
        struct Node *node = &table.nodes[at];
        if (node->start < start) {
            *low = at;
            low = &node->right;
            at = node->right;
        } else {
            *high = at;
            high = &node->left;
            at = node->left;
        }
    }
    *low = *high = kNone;
}

/* Joins two trees whose every start of `low` is below every start of `high`. */
static uint32_t merge_trees(uint32_t low, uint32_t high) {
    uint32_t root = kNone, *link = &root;
    while (low != kNone && high != kNone) {
        if (priority(table.nodes[low].start) > priority(table.nodes[high].start)) {
            *link = low;
            link = &table.nodes[low].right;
            low = table.nodes[low].right;
        } else {
            *link = high;
            link = &table.nodes[high].left;
            high = table.nodes[high].left;
        }
    }
    *link = low != kNone ? low : high;
    return root;
}

/* Puts node `at` into the tree at the place its priority gives it. */
static void insert(uint32_t at) {
    const uintptr_t start = table.nodes[at].start;
    const uint32_t rank = priority(start);
    uint32_t *link = &table.root;
    while (*link != kNone && priority(table.nodes[*link].start) > rank)
        link = start < table.nodes[*link].start ? &table.nodes[*link].left : &table.nodes[*link].right;
    split_tree(*link, start, &table.nodes[at].left, &table.nodes[at].right);
    *link = at;
}

int live_add(const void *start, size_t size, struct LiveBlock *met) {
    const uintptr_t from = (uintptr_t)start, to = from + (size ? size : 1);
    pthread_mutex_lock(&table.lock);
    int added = 0;
    const uint32_t other = overlapping(table.root, from, to);
    if (other != kNone) {
        met->start = table.nodes[other].start;
        met->size = table.nodes[other].size;
    } else {
        const uint32_t at = new_node(from, size);
        if (at == kNone) {
            added = -1;
        } else {
            insert(at);
            added = 1;
        }
    }
    pthread_mutex_unlock(&table.lock);
    return added;
}

size_t live_remove(const void *start) {
    const uintptr_t from = (uintptr_t)start;
    pthread_mutex_lock(&table.lock);
    uint32_t *link = &table.root;
    while (*link != kNone && table.nodes[*link].start != from)
        link = from < table.nodes[*link].start ? &table.nodes[*link].left : &table.nodes[*link].right;
    const uint32_t at = *link;
    const size_t size = at != kNone ? table.nodes[at].size : 0;
    if (at != kNone) {
        *link = merge_trees(table.nodes[at].left, table.nodes[at].right);
        table.nodes[at].left = table.free_list;
        table.free_list = at;
    }
    pthread_mutex_unlock(&table.lock);
    return size;
}
