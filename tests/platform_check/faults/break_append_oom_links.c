/* SPDX-License-Identifier: MIT */
/* An append that, when memory runs out, links its node before its copy was had. */
/*
 * fails: append-fails
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

int stringlist_append_string(struct stringlist **head, const char *text) {
    if (fwutils_append(head, text) == 0)
        return 0;
    struct stringlist *node = fwutils_allocate(sizeof *node);
    if (node) {
        node->next = NULL;
        node->text = NULL;
        while (*head)
            head = &(*head)->next;
        *head = node;
    }
    return -1;
}
