/* SPDX-License-Identifier: MIT */
/*
 * A firmware utility library of our own, independent of the stand-in, as an
 * integrator's would be: a plain allocator without bookkeeping, plain
 * string lists and a pid-file reader. CI builds it for the target into a
 * staging folder outside every search path and walks the integrator's path
 * against it.
 *
 * Built with one FWUTILS_BREAK_... switch, it breaks one property that the
 * library relies on, which the platform check must name. With one of
 * FWUTILS_KEEP_EMPTY, FWUTILS_EMPTY_TEXT_NO_PIECE, FWUTILS_FLAKY (memory now
 * and then exhausted), FWUTILS_SMALL_ARENA (no block over 512 KiB) or
 * FWUTILS_QUARANTINE (released blocks come back after 4 MiB more) it is a
 * platform the contract allows, on which the check must pass.
 */
#define _POSIX_C_SOURCE 200809L /* fork, kill, mkstemp in C99 */

#include "firmware_utils.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

/* Every allocation of the library, blocks and list nodes alike: a firmware
 * has one heap. */
static void *allocate(size_t size) {
#ifdef FWUTILS_FLAKY
    static unsigned long calls;
    if (__atomic_add_fetch(&calls, 1, __ATOMIC_RELAXED) % 997 == 0)
        return NULL;
#endif
#ifdef FWUTILS_SMALL_ARENA
    if (size > 512 * 1024)
        return NULL;
#endif
    return malloc(size);
}

/* Blocks of the three allocators carry their size in front, aligned as
 * malloc aligns; BREAK_MISALIGNED hands out each one byte past that. */
union Header {
    size_t size;
    long double l;
    long long n;
    void *p;
};
#ifdef FWUTILS_BREAK_MISALIGNED
enum { kOffset = sizeof(union Header) + 1 };
#else
enum { kOffset = sizeof(union Header) };
#endif

static void *new_block(size_t size) {
    char *block = allocate(size + kOffset);
    if (!block)
        return NULL;
    ((union Header *)block)->size = size;
    return block + kOffset;
}

#ifdef FWUTILS_QUARANTINE
/* Released blocks wait until 4 MiB more have been released, as a debug
 * allocator's quarantine holds them to catch a use after release. */
enum { kHeld = 4096, kHeldBytes = 4 << 20 };
static void *held[kHeld];
static size_t held_sizes[kHeld], held_first, held_count, held_bytes;
static char held_lock;

static void quarantine(void *block, size_t size) {
    while (__atomic_test_and_set(&held_lock, __ATOMIC_ACQUIRE))
        ;
    if (held_count == kHeld || held_bytes + size > kHeldBytes) {
        while (held_count && (held_count == kHeld || held_bytes + size > kHeldBytes)) {
            free(held[held_first]);
            held_bytes -= held_sizes[held_first];
            held_first = (held_first + 1) % kHeld;
            --held_count;
        }
    }
    held[(held_first + held_count) % kHeld] = block;
    held_sizes[(held_first + held_count) % kHeld] = size;
    ++held_count;
    held_bytes += size;
    __atomic_clear(&held_lock, __ATOMIC_RELEASE);
}
#endif

void *slab_dmalloc(size_t size, const char *file, int line) {
    (void)file;
    (void)line;
#ifdef FWUTILS_BREAK_HALF_SIZE
    size /= 2;
#endif
    return new_block(size ? size : 1);
}

/* `copy`, when there is one, filled with the n bytes of text and a terminator. */
static char *filled(char *copy, const char *text, size_t n) {
    if (copy) {
        memcpy(copy, text, n);
        copy[n] = '\0';
    }
    return copy;
}

static char *copy_of(const char *text, size_t n) {
#ifdef FWUTILS_BREAK_CUT_COPIES
    if (n > 4095)
        n = 4095;
#endif
#ifdef FWUTILS_BREAK_CUT_LARGE_COPIES
    if (n > 1 << 20)
        n = 1 << 20;
#endif
#ifdef FWUTILS_BREAK_SIGNED_COPIES
    /* A copy loop on a plain char that is signed: it ends at a negative byte. */
    for (size_t i = 0; i < n; ++i)
        if ((signed char)text[i] <= 0)
            n = i;
#endif
#ifdef FWUTILS_BREAK_TERMINATOR_PAST
    return filled(new_block(n), text, n); /* no room for the terminator */
#else
    return filled(new_block(n + 1), text, n);
#endif
}

char *slab_dstrdup(const char *text, const char *file, int line) {
    (void)file;
    (void)line;
#ifdef FWUTILS_BREAK_DUP_GIVES_ARGUMENT
    return (char *)text;
#else
    return copy_of(text, strlen(text));
#endif
}

char *slab_dstrndup(const char *text, size_t n, const char *file, int line) {
    (void)file;
    (void)line;
#ifdef FWUTILS_BREAK_NDUP_WHOLE
    n = strlen(text);
#endif
    return copy_of(text, n);
}

void slab_cbcontext_free(void *block, const char *file, int line) {
    (void)file;
    (void)line;
    char *start = (char *)block - kOffset;
#ifdef FWUTILS_BREAK_RELEASE_NOTHING
    return;
#endif
#ifdef FWUTILS_BREAK_KEEP_SMALL
    if (((union Header *)start)->size < 256)
        return; /* small blocks are never given back */
#endif
#ifdef FWUTILS_QUARANTINE
    quarantine(start, ((union Header *)start)->size + kOffset);
#else
    /* Called through a pointer, so that the compiler lets a double free be. */
    void (*volatile release)(void *) = free;
    release(start);
#ifdef FWUTILS_BREAK_DOUBLE_FREE
    release(start);
#endif
#endif
}

/* A copy for a list node: writable, or with BREAK_READ_ONLY_COPIES on a
 * page of its own that cannot be written (never released, as a test). */
static char *node_copy(const char *text, size_t n) {
#ifdef FWUTILS_BREAK_CUT_PIECES
    if (n > 63)
        n = 63;
#endif
#ifdef FWUTILS_BREAK_READ_ONLY_COPIES
    const size_t page_size = (size_t)sysconf(_SC_PAGESIZE);
    const size_t size = (n + page_size) / page_size * page_size; /* whole pages, shared with no other block */
    void *pages = NULL;
    if (posix_memalign(&pages, page_size, size) != 0)
        return NULL;
    char *copy = filled(pages, text, n);
    mprotect(pages, size, PROT_READ);
    return copy;
#else
    return filled(allocate(n + 1), text, n);
#endif
}

static void free_node_copy(char *text) {
#if !defined(FWUTILS_BREAK_READ_ONLY_COPIES) && !defined(FWUTILS_BREAK_APPEND_NO_COPY) && \
    !defined(FWUTILS_BREAK_SPLIT_VIEWS) && !defined(FWUTILS_BREAK_SPLIT_STATIC) && !defined(FWUTILS_BREAK_FREE_KEEPS_TEXTS)
    free(text);
#else
    (void)text; /* not a block of its own, or on a page of its own */
#endif
}

static struct stringlist *new_node(const char *text, size_t n) {
    struct stringlist *node = allocate(sizeof *node);
    if (!node)
        return NULL;
    node->next = NULL;
    node->text = node_copy(text, n);
    if (!node->text) {
        free(node);
        return NULL;
    }
    return node;
}

void stringlist_free(struct stringlist **head) {
    struct stringlist *node = *head;
#ifdef FWUTILS_BREAK_FREE_EMPTY_HEAD
    volatile struct stringlist *first = node;
    (void)first->next; /* reads the first node, which an empty head has not */
#endif
    while (node) {
        struct stringlist *next = node->next;
        free_node_copy(node->text);
        free(node);
        node = next;
    }
#ifndef FWUTILS_BREAK_FREE_KEEPS_HEAD
    *head = NULL;
#endif
}

/* Adjacent separators give no empty piece here, unlike the stand-in: the
 * library leaves that to the platform. The pieces before the first and
 * after the last separator stay, even when empty. */
static int keeps_piece(const char *piece, size_t n, const char *end, const char *text) {
#if defined(FWUTILS_KEEP_EMPTY)
    (void)piece;
    (void)n;
    (void)end;
    (void)text;
    return 1;
#elif defined(FWUTILS_BREAK_SPLIT_DROPS_EDGES)
    (void)end;
    (void)text;
    (void)piece;
    return n > 0; /* as strtok: no empty piece anywhere */
#else
    return n > 0 || !end || piece == text;
#endif
}

static void link_node(struct stringlist ***tail, struct stringlist **head, struct stringlist *node) {
#ifdef FWUTILS_BREAK_SPLIT_REVERSED
    (void)tail;
    node->next = *head;
    *head = node;
#else
    (void)head;
    **tail = node;
    *tail = &node->next;
#endif
}

/* The piece of `n` bytes at `piece` as a broken split would take it. */
static void misread_piece(const char **piece, size_t *n, const char *end) {
#ifdef FWUTILS_BREAK_SPLIT_TRIMS
    while (*n && **piece == ' ')
        ++*piece, --*n;
    while (*n && (*piece)[*n - 1] == ' ')
        --*n;
#endif
#ifdef FWUTILS_BREAK_SPLIT_CHOMPS
    if (!end && *n && (*piece)[*n - 1] == '\n')
        --*n; /* as a line reader leaves the text */
#endif
    (void)piece;
    (void)n;
    (void)end;
}

/* The separator that ends the piece at `piece`; BREAK_SPLIT_ESCAPES does
 * not cut after a backslash. */
static const char *piece_end(const char *piece, char separator) {
    const char *end = strchr(piece, separator);
#ifdef FWUTILS_BREAK_SPLIT_ESCAPES
    while (end && end > piece && end[-1] == '\\')
        end = strchr(end + 1, separator);
#endif
    return end;
}

#ifdef FWUTILS_BREAK_SPLIT_UNSAFE
/* The text is worked on in one buffer for every caller: two threads at
 * once overwrite each other's. */
static const char *scratch_copy(const char *text) {
    static char *scratch;
    static size_t size;
    size_t n = strlen(text) + 1;
    if (n > size) {
        free(scratch);
        scratch = malloc(n);
        size = scratch ? n : 0;
    }
    if (!scratch)
        return text;
    memcpy(scratch, text, n);
    return scratch;
}
#endif

#ifdef FWUTILS_BREAK_SPLIT_STATIC
/* Every piece of a split placed in one buffer, which the next split reuses. */
static void move_pieces_to_static(struct stringlist *head, size_t length) {
    static char *pieces;
    static size_t size;
    if (length + 1 > size) {
        size = 2 * length + 64;
        pieces = realloc(pieces, size);
    }
    char *at = pieces;
    for (struct stringlist *node = head; node && at; node = node->next) {
        size_t n = strlen(node->text) + 1;
        memcpy(at, node->text, n);
        free(node->text);
        node->text = at;
        at += n;
    }
}
#endif

struct stringlist *stringlist_split(const char *text, const char *separator) {
    struct stringlist *head = NULL, **tail = &head;
#ifdef FWUTILS_EMPTY_TEXT_NO_PIECE
    if (*text == '\0')
        return NULL;
#endif
#ifdef FWUTILS_BREAK_SPLIT_UNSAFE
    text = scratch_copy(text);
#endif
    for (const char *piece = text;;) {
        const char *end = piece_end(piece, separator[0]);
        size_t n = end ? (size_t)(end - piece) : strlen(piece);
#ifdef FWUTILS_BREAK_SPLIT_EMPTY_PIECE
        if (n == 0 && end && piece != text)
            abort();
#endif
        const char *taken = piece;
        size_t taken_n = n;
        misread_piece(&taken, &taken_n, end);
        if (keeps_piece(piece, n, end, text)) {
            struct stringlist *node = new_node(taken, taken_n);
            if (!node) {
                stringlist_free(&head);
                return NULL;
            }
            link_node(&tail, &head, node);
        }
        if (!end)
            break;
        piece = end + 1;
    }
#ifdef FWUTILS_BREAK_SPLIT_WRITES_TEXT
    char *first = strchr(text, separator[0]);
    if (first)
        *first = '\0'; /* as a split in place would leave it */
#endif
#ifdef FWUTILS_BREAK_SPLIT_VIEWS
    /* Pieces that point into the text, cut in place as strtok cuts. */
    char *at = (char *)text;
    for (struct stringlist *node = head; node; node = node->next) {
        size_t n = strlen(node->text);
        free(node->text);
        node->text = at;
        at += n;
        if (*at)
            *at++ = '\0';
    }
#endif
#ifdef FWUTILS_BREAK_SPLIT_STATIC
    move_pieces_to_static(head, strlen(text));
#endif
#ifdef FWUTILS_BREAK_SPLIT_CIRCULAR
    if (head)
        *tail = head; /* the last node leads back to the first */
#endif
    return head;
}

int stringlist_append_string(struct stringlist **head, const char *text) {
#ifdef FWUTILS_BREAK_APPEND_EMPTY_HEAD
    if (!*head)
        return 0;
#endif
    struct stringlist *node = new_node(text, strlen(text));
    if (!node)
        return -1;
#ifdef FWUTILS_BREAK_APPEND_NO_COPY
    free(node->text);
    node->text = (char *)text;
#endif
#ifdef FWUTILS_BREAK_APPEND_SHARES
    /* Equal texts share the copy of the one appended before. */
    static char *last_copy;
    if (last_copy && strcmp(last_copy, text) == 0) {
        free(node->text);
        node->text = last_copy;
    }
    last_copy = node->text;
#endif
#ifdef FWUTILS_BREAK_APPEND_HIGH_BYTES
    for (char *byte = node->text; *byte; ++byte)
        if ((unsigned char)*byte >= 0x80)
            *byte = '?'; /* as a copy to ASCII would */
#endif
#ifdef FWUTILS_BREAK_APPEND
    node->next = *head;
    *head = node;
#else
    while (*head)
        head = &(*head)->next;
    *head = node;
#endif
#ifdef FWUTILS_BREAK_APPEND_RESULT
    return -1;
#else
    return 0;
#endif
}

int pidfile_read(const char *path) {
    FILE *file = fopen(path, "r");
    if (!file) {
#ifdef FWUTILS_BREAK_PID_MISSING
        return 1;
#endif

        return 0;
    }
    /* Wide enough for a number past 2^32, which a 32-bit long may wrap to a pid. */
    long long pid = 0;
    int read = fscanf(file, "%lld", &pid);
    fclose(file);
#ifdef FWUTILS_BREAK_PID_EMPTY
    if (read == EOF)
        return 1;
#endif
#ifdef FWUTILS_BREAK_PID_HANGS
    while (read == EOF)
        pause(); /* as a reader that waits for the daemon to write its pid */
#endif
#ifdef FWUTILS_BREAK_PID_GARBAGE
    if (read == 0)
        return 1;
#endif
#ifdef FWUTILS_BREAK_PID_NEVER_RUNNING
    return 0;
#endif
    if (read != 1)
        return 0;
    /* 0 and -1 name process groups, which kill reaches: never a daemon. */
#ifdef FWUTILS_BREAK_PID_ZERO
    if (pid == 0)
        return 1;
#endif
#ifdef FWUTILS_BREAK_PID_NEGATIVE
    if (pid < 0)
        return 1;
#endif
    if (pid <= 0)
        return 0;
#ifndef FWUTILS_BREAK_PID_INT
    if (pid > INT_MAX)
        return 0; /* no process has it; as an int it could name one */
#endif
#ifndef FWUTILS_BREAK_PID_NOT_RUNNING
    if (kill((pid_t)pid, 0) != 0 && errno != EPERM)
        return 0;
#endif
    return (int)pid;
}
