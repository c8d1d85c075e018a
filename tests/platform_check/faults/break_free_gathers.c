/* SPDX-License-Identifier: MIT */
/* A release that gathers the nodes in one array for every caller, then
 * frees them: two threads at once release each other's, or the same twice. */
/*
 * fails: threads-free
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

void stringlist_free(struct stringlist **head) {
    enum { kGathered = 64 };
    static struct stringlist *gathered[kGathered];
    static size_t count;
    struct stringlist *node = *head;
    while (node) {
        for (count = 0; node && count < kGathered; node = node->next)
            gathered[count++] = node;
        for (size_t i = 0; i < count; ++i)
            fwutils_node_free(gathered[i]);
    }
    *head = NULL;
}
