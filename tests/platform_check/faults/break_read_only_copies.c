/* SPDX-License-Identifier: MIT */
/* A list whose texts are on pages of their own that cannot be written
 * (never released, as a test's are not). */
/*
 * fails: append-copies
 */
#define _POSIX_C_SOURCE 200809L /* posix_memalign in C99 */

#include "fwutils_parts.h"

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

char *fwutils_node_copy(const char *text, size_t n) {
    const size_t page_size = (size_t)sysconf(_SC_PAGESIZE);
    const size_t size = (n + page_size) / page_size * page_size; /* whole pages, shared with no other block */
    void *pages = NULL;
    if (posix_memalign(&pages, page_size, size) != 0)
        return NULL;
    char *copy = fwutils_filled(pages, text, n);
    mprotect(pages, size, PROT_READ);
    return copy;
}

void fwutils_node_copy_free(char *text) {
    (void)text; /* on pages that cannot be written, which free would */
}
