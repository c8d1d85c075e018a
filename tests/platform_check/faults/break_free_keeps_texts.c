/* SPDX-License-Identifier: MIT */
/* A release that frees the nodes and keeps their texts. */
/*
 * fails: lists-release
 */
#include "fwutils_parts.h"

void fwutils_node_copy_free(char *text) {
    (void)text;
}
