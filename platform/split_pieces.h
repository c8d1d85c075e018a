// SPDX-License-Identifier: MIT
// The string-list split of the platforms built here (the checking stand-in
// and the benchmarks' plain one): every piece that the separator cuts, in
// order, each copied into a node by `new_node(text, n)`. Empty pieces are
// kept, or with `drop_between` dropped where two separators meet, as a
// firmware may; the pieces before the first and after the last separator
// stay. On a failed node, `free_nodes(head)` releases what was made and the
// split gives null.
#ifndef SPLIT_PIECES_H
#define SPLIT_PIECES_H

#include "firmware_utils.h"

#include <string.h>

template <typename NewNode, typename FreeNodes>
stringlist *split_pieces(const char *text, char separator, NewNode new_node, FreeNodes free_nodes,
                         bool drop_between = false) {
    stringlist *head = nullptr;
    stringlist **tail = &head;
    for (const char *piece = text;;) {
        const char *end = strchr(piece, separator);
        if (drop_between && end == piece && piece != text) {
            piece = end + 1;
            continue;
        }
        stringlist *node = new_node(piece, end ? size_t(end - piece) : strlen(piece));
        if (!node) {
            free_nodes(head);
            return nullptr;
        }
        *tail = node;
        tail = &node->next;
        if (!end)
            return head;
        piece = end + 1;
    }
}

#endif
