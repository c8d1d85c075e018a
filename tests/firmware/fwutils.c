/* SPDX-License-Identifier: MIT */
/*
 * A firmware utility library of our own, independent of the stand-in, as an
 * integrator's would be: a plain allocator without bookkeeping and a
 * pid-file reader here, plain string lists in fwutils_lists.c. CI builds it
 * for the target into a staging folder outside every search path and walks
 * the integrator's path against it.
 *
 * It is also the sound platform under the platform check's test platforms:
 * each of them replaces one seam (fwutils_parts.h) or one of the eight
 * functions with a file of its own, which is why they are weak here.
 */
#define _POSIX_C_SOURCE 200809L /* kill in C99 */

#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

#define SEAM __attribute__((weak))

SEAM void *fwutils_allocate(size_t size) {
    return malloc(size);
}

/* The header in front of every block, aligned as malloc aligns. Its last
 * byte is never the size's: the byte before a block tells how far past the
 * header it was moved. */
union Header {
    struct {
        size_t size;
        size_t spare;
    } at;
    long double l;
    long long n;
    void *p;
};
enum { kOffset = sizeof(union Header) };

SEAM void *fwutils_heap_block(size_t whole) {
    return fwutils_allocate(whole);
}

SEAM void fwutils_heap_release(void *start, size_t whole) {
    (void)whole;
    free(start);
}

SEAM size_t fwutils_block_shift(size_t size) {
    (void)size;
    return 0;
}

void *fwutils_block(size_t size) {
    const size_t shift = fwutils_block_shift(size);
    char *start = fwutils_heap_block(kOffset + shift + size);
    if (!start)
        return NULL;
    ((union Header *)start)->at.size = size;
    start[kOffset + shift - 1] = (char)shift;
    return start + kOffset + shift;
}

static char *block_start(const void *block) {
    return (char *)block - kOffset - ((const char *)block)[-1];
}

size_t fwutils_block_size(const void *block) {
    return ((const union Header *)block_start(block))->at.size;
}

void fwutils_release(void *block) {
    char *start = block_start(block);
    fwutils_heap_release(start, (size_t)((char *)block - start) + fwutils_block_size(block));
}

char *fwutils_filled(char *copy, const char *text, size_t n) {
    if (copy) {
        memcpy(copy, text, n);
        copy[n] = '\0';
    }
    return copy;
}

SEAM char *fwutils_copy(const char *text, size_t n) {
    return fwutils_filled(fwutils_block(n + 1), text, n);
}

void *fwutils_dmalloc(size_t size) {
    return fwutils_block(size ? size : 1);
}

char *fwutils_dstrdup(const char *text) {
    return fwutils_copy(text, strlen(text));
}

char *fwutils_dstrndup(const char *text, size_t n) {
    return fwutils_copy(text, n);
}

SEAM void *slab_dmalloc(size_t size, const char *file, int line) {
    (void)file;
    (void)line;
    return fwutils_dmalloc(size);
}

SEAM char *slab_dstrdup(const char *text, const char *file, int line) {
    (void)file;
    (void)line;
    return fwutils_dstrdup(text);
}

SEAM char *slab_dstrndup(const char *text, size_t n, const char *file, int line) {
    (void)file;
    (void)line;
    return fwutils_dstrndup(text, n);
}

SEAM void slab_cbcontext_free(void *block, const char *file, int line) {
    (void)file;
    (void)line;
    fwutils_release(block);
}

/* Whether the process's state in /proc is Z: ended, not yet collected. */
int fwutils_is_zombie(pid_t pid) {
    char path[48], stat_line[256];
    snprintf(path, sizeof path, "/proc/%ld/stat", (long)pid);
    FILE *file = fopen(path, "r");
    if (!file)
        return 0;
    const size_t got = fread(stat_line, 1, sizeof stat_line - 1, file);
    fclose(file);
    stat_line[got] = '\0';
    const char *end_of_name = strrchr(stat_line, ')'); /* the name may hold spaces and parentheses */
    return end_of_name && end_of_name[1] == ' ' && end_of_name[2] == 'Z';
}

/* A process of another user runs too: kill answers EPERM for it. */
int fwutils_exists(pid_t pid) {
    return kill(pid, 0) == 0 || errno == EPERM;
}

int fwutils_pid_in(const char *path, const char *format, long long *pid) {
    FILE *file = fopen(path, "r");
    if (!file)
        return -2;
    const int read = fscanf(file, format, pid);
    fclose(file);
    return read;
}

int fwutils_pid_judged(long long pid) {
    /* 0 and -1 name process groups, which kill reaches: never a daemon; past
     * INT_MAX no process has it, though as an int it could name one. */
    if (pid <= 0 || pid > INT_MAX)
        return 0;
    if (!fwutils_exists((pid_t)pid) || fwutils_is_zombie((pid_t)pid))
        return 0;
    return (int)pid;
}

int fwutils_pidfile_read(const char *path) {
    /* Wide enough for a number past 2^32, which a 32-bit long may wrap to a pid. */
    long long pid = 0;
    return fwutils_pid_in(path, "%lld", &pid) == 1 ? fwutils_pid_judged(pid) : 0;
}

SEAM int pidfile_read(const char *path) {
    return fwutils_pidfile_read(path);
}
