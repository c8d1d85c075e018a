/* SPDX-License-Identifier: MIT */
/* A debug allocator that puts each block on pages of its own, after one that
 * cannot be touched, to catch a write before a block. */
#define _DEFAULT_SOURCE /* MAP_ANONYMOUS; uClibc-ng names it under _BSD_SOURCE */
#define _BSD_SOURCE

#include "fwutils_parts.h"

#include <sys/mman.h>
#include <unistd.h>

static size_t page_size(void) {
    return (size_t)sysconf(_SC_PAGESIZE);
}

static size_t mapped_size(size_t whole) {
    return page_size() + (whole + page_size() - 1) / page_size() * page_size();
}

void *fwutils_heap_block(size_t whole) {
    char *pages = mmap(NULL, mapped_size(whole), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        return NULL;
    mprotect(pages, page_size(), PROT_NONE);
    return pages + page_size();
}

void fwutils_heap_release(void *start, size_t whole) {
    munmap((char *)start - page_size(), mapped_size(whole));
}
