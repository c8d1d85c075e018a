/* SPDX-License-Identifier: MIT */
/* The string lists of our own firmware utility library, with the switches
 * (see fwutils.c) that break or choose what a split, an append and a
 * release do. */
#define _POSIX_C_SOURCE 200809L /* posix_memalign in C99 */

#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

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
    char *copy = fwutils_filled(pages, text, n);
    mprotect(pages, size, PROT_READ);
    return copy;
#else
    return fwutils_filled(fwutils_allocate(n + 1), text, n);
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
    struct stringlist *node = fwutils_allocate(sizeof *node);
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

#ifdef FWUTILS_BREAK_FREE_GATHERS
/* The nodes are gathered in one array for every caller, then released: two
 * threads at once release each other's, or the same twice. */
static void release_gathered(struct stringlist *node) {
    enum { kGathered = 64 };
    static struct stringlist *gathered[kGathered];
    static size_t count;
    while (node) {
        for (count = 0; node && count < kGathered; node = node->next)
            gathered[count++] = node;
        for (size_t i = 0; i < count; ++i) {
            free_node_copy(gathered[i]->text);
            free(gathered[i]);
        }
    }
}
#endif

#ifdef FWUTILS_BREAK_FREE_RECURSES
/* The rest of the list first, then this node: one frame a node. */
static void free_from(struct stringlist *node) {
    if (!node)
        return;
    free_from(node->next);
    free_node_copy(node->text);
    free(node);
}
#endif

#ifdef FWUTILS_QUADRATIC_FREE
/* The last node each time, found from the head: n * n / 2 steps, slow and legal. */
static void free_from_the_end(struct stringlist *head) {
    while (head) {
        struct stringlist **last = &head;
        while ((*last)->next)
            last = &(*last)->next;
        free_node_copy((*last)->text);
        free(*last);
        *last = NULL;
    }
}
#endif

void stringlist_free(struct stringlist **head) {
    struct stringlist *node = *head;
#ifdef FWUTILS_BREAK_FREE_RECURSES
    free_from(node);
    node = NULL;
#endif
#ifdef FWUTILS_QUADRATIC_FREE
    free_from_the_end(node);
    node = NULL;
#endif
#ifdef FWUTILS_BREAK_FREE_GATHERS
    release_gathered(node);
    node = NULL;
#endif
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
#elif defined(FWUTILS_BREAK_SPLIT_DROPS_LAST)
    (void)end;
    return n > 0 || piece == text; /* the empty piece after a final separator is lost */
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
#ifdef FWUTILS_BREAK_SPLIT_WRITES_SEPARATOR
    /* Written back as it was, as a tokenizer that marks its place does: only
     * a separator in memory that cannot be written shows it. */
    *(volatile char *)separator = separator[0];
#endif
#ifdef FWUTILS_EMPTY_TEXT_NO_PIECE
    if (*text == '\0')
        return NULL;
#endif
#ifdef FWUTILS_BREAK_SPLIT_UNSAFE
    text = scratch_copy(text);
#endif
#ifdef FWUTILS_BREAK_SPLIT_COUNT16
    unsigned short pieces = 0; /* a count of 16 bits: the list ends where it wraps */
#endif
    for (const char *piece = text;;) {
        const char *end = piece_end(piece, separator[0]);
#ifdef FWUTILS_BREAK_SPLIT_COUNT16
        if (++pieces == 0)
            break;
#endif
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
#ifdef FWUTILS_BREAK_SPLIT_OOM_PARTIAL
            if (!node)
                return head; /* the pieces so far, as if the text ended there */
#endif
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
#ifdef FWUTILS_BREAK_SPLIT_WRITES_TERMINATOR
    *(volatile char *)(text + strlen(text)) = '\0'; /* the end marked again, as a scanner that stops there does */
#endif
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
#ifdef FWUTILS_BREAK_EMPTY_APPEND_NOTHING
    if (!*text)
        return 0; /* an empty text appends nothing, and says it worked */
#endif
#ifdef FWUTILS_BREAK_APPEND_LONG_SHARED
    /* A long text is first gathered in one buffer for every caller, as a
     * reader of lines would: two threads at once copy each other's. */
    static char gathered[8192];
    const size_t long_length = strlen(text);
    if (long_length >= 1024 && long_length < sizeof gathered) {
        memcpy(gathered, text, long_length + 1);
        text = gathered;
    }
#endif
    struct stringlist *node = new_node(text, strlen(text));
#ifdef FWUTILS_BREAK_APPEND_OOM_LINKS
    if (!node && (node = fwutils_allocate(sizeof *node)) != NULL) {
        node->next = NULL;
        node->text = NULL; /* the node linked before its copy was had */
        while (*head)
            head = &(*head)->next;
        *head = node;
        return -1;
    }
#endif
#ifdef FWUTILS_BREAK_APPEND_OOM_DAMAGES
    if (!node && *head && (*head)->text)
        (*head)->text[0] = '\0'; /* the first node's text cleared on the way out */
#endif
#ifdef FWUTILS_BREAK_APPEND_OOM_ZERO
    if (!node)
        return 0; /* nothing appended, and success said */
#endif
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
#if defined(FWUTILS_BREAK_APPEND_ONE_FIRST)
    if (*head && !(*head)->next) {
        node->next = *head; /* a list of one node gets the new one in front */
        *head = node;
        return 0;
    }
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
