/* SPDX-License-Identifier: MIT */
/* An append that copies to ASCII: every byte >= 0x80 becomes '?'. */
/*
 * fails: append-copies
 * meaning: the library's texts have their bytes >= 0x80 changed
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

int stringlist_append_string(struct stringlist **head, const char *text) {
    if (fwutils_append(head, text) != 0)
        return -1;
    for (char *byte = fwutils_last(*head)->text; *byte; ++byte)
        if ((unsigned char)*byte >= 0x80)
            *byte = '?';
    return 0;
}
