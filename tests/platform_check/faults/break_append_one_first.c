/* SPDX-License-Identifier: MIT */
/* An append that gives a list of one node the new one in front. */
/*
 * fails: append-at-end
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <string.h>

int stringlist_append_string(struct stringlist **head, const char *text) {
    if (!*head || (*head)->next)
        return fwutils_append(head, text);
    struct stringlist *node = fwutils_node(text, strlen(text));
    if (!node)
        return -1;
    node->next = *head;
    *head = node;
    return 0;
}
