/* SPDX-License-Identifier: MIT */
/* A split that, when memory runs out, gives the pieces so far, as if the text ended there. */
/*
 * fails: split-fails
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

struct stringlist *fwutils_split_failed(struct stringlist **head) {
    return *head;
}
