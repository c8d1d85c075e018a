/* SPDX-License-Identifier: MIT */
/*
 * A firmware utility library of our own, independent of the stand-in, as an
 * integrator's would be: a plain allocator without bookkeeping and a
 * pid-file reader here, plain string lists in fwutils_lists.c. CI builds it for the target into a
 * staging folder outside every search path and walks the integrator's path
 * against it.
 *
 * Built with one FWUTILS_BREAK_... switch, it breaks one property that the
 * library relies on, which the platform check must name. With one of
 * FWUTILS_KEEP_EMPTY, FWUTILS_EMPTY_TEXT_NO_PIECE, FWUTILS_FLAKY (memory now
 * and then exhausted), FWUTILS_SMALL_ARENA (no block over 512 KiB),
 * FWUTILS_QUARANTINE (released blocks come back after 4 MiB more),
 * FWUTILS_EVERY_23RD (every 23rd allocation finds memory exhausted),
 * FWUTILS_GUARD_PAGES (an inaccessible page before every block),
 * FWUTILS_SLOW (10 us more per allocation), FWUTILS_PID_DIGITS_ONLY (a pid
 * file of digits and one newline only), FWUTILS_SMALL_DEVICE (no block over
 * 64 KiB), FWUTILS_KILLED_FOR_MEMORY (a process that asks for 1 MiB is
 * killed, as the kernel kills on a full device) or FWUTILS_QUADRATIC_FREE (a
 * list release in n * n / 2 steps) it is a platform the contract allows, on
 * which the check must pass.
 */
#define _POSIX_C_SOURCE 200809L /* fork, kill, mkstemp in C99 */
#define _DEFAULT_SOURCE         /* MAP_ANONYMOUS; uClibc-ng names it under _BSD_SOURCE */
#define _BSD_SOURCE

#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

/* Every allocation of the library, blocks and list nodes alike: a firmware
 * has one heap. */
void *fwutils_allocate(size_t size) {
#ifdef FWUTILS_SLOW
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    do /* busy, as a slow heap is: a sleep would take far longer than 10 us */
        clock_gettime(CLOCK_MONOTONIC, &now);
    while ((now.tv_sec - start.tv_sec) * 1000000000L + now.tv_nsec - start.tv_nsec < 10000);
#endif
#ifdef FWUTILS_EVERY_23RD
    static unsigned long every;
    if (__atomic_add_fetch(&every, 1, __ATOMIC_RELAXED) % 23 == 0)
        return NULL;
#endif
#ifdef FWUTILS_FLAKY
    static unsigned long calls;
    if (__atomic_add_fetch(&calls, 1, __ATOMIC_RELAXED) % 997 == 0)
        return NULL;
#endif
#ifdef FWUTILS_SMALL_ARENA
    if (size > 512 * 1024)
        return NULL;
#endif
#ifdef FWUTILS_KILLED_FOR_MEMORY
    if (size >= 1 << 20)
        raise(SIGKILL); /* as the kernel's out-of-memory killer ends a process on a full device */
#endif
#ifdef FWUTILS_SMALL_DEVICE
    if (size > 64 * 1024 + 64)
        return NULL; /* blocks stop at 64 KiB, for every call alike */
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

#if defined(FWUTILS_BREAK_MISALIGNED_LARGE) || defined(FWUTILS_BREAK_MISALIGNED_BETWEEN)
#define FWUTILS_SHIFTS_BLOCKS
/* Blocks of 4 KiB and more (or of the sizes between the powers of two from
 * 100 to 4000 bytes) come half the alignment past it (8 bytes where
 * a long double wants 16): aligned for lesser types only. The header stays
 * aligned; the byte before each block says how far it was moved. */
enum { kLargeBlock = 4096, kLargeShift = __alignof__(union Header) / 2 };
#endif

#ifdef FWUTILS_GUARD_PAGES
/* Each block on pages of its own, after one that cannot be touched, as a
 * debug allocator catches a write before a block. */
static size_t mapped_size(size_t size) {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    return page + (size + page - 1) / page * page;
}

static void *fwutils_guarded(size_t size) {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    char *pages = mmap(NULL, mapped_size(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        return NULL;
    mprotect(pages, page, PROT_NONE);
    return pages + page;
}
#endif

#ifdef FWUTILS_BREAK_THREAD_CACHES
/* Released small blocks wait in a cache of the thread's own for its next
 * one; past the eighth thread all share the last cache, without a lock. */
enum { kCachedSize = 64, kOwnCaches = 8 };
static void *caches[kOwnCaches + 1];
static int caches_taken;
static __thread int cache_slot = -1;

static void **thread_cache(void) {
    if (cache_slot < 0) {
        const int taken = __atomic_fetch_add(&caches_taken, 1, __ATOMIC_RELAXED);
        cache_slot = taken < kOwnCaches ? taken : kOwnCaches;
    }
    return &caches[cache_slot];
}
#endif

#if defined(FWUTILS_BREAK_OVERLAP_BETWEEN) || defined(FWUTILS_BREAK_MISALIGNED_BETWEEN)
/* Whether `size` is one of 2^k - 1, 2^k and 2^k + 1. */
static int beside_a_power(size_t size) {
    return (size & (size - 1)) == 0 || ((size + 1) & size) == 0 || ((size - 1) & (size - 2)) == 0;
}
#endif

static void *new_block(size_t size) {
    size_t shift = 0;
#ifdef FWUTILS_BREAK_SIZE_24_BITS
    size &= 0xffffff; /* sizes kept in 24 bits, as a small allocator's header has them: past 16 MiB they wrap */
#endif
#ifdef FWUTILS_BREAK_MISALIGNED_LARGE
    shift = size >= kLargeBlock ? kLargeShift : 0;
#endif
#ifdef FWUTILS_BREAK_MISALIGNED_BETWEEN
    shift = size >= 100 && size <= 4000 && !beside_a_power(size) ? kLargeShift : 0;
#endif
#ifdef FWUTILS_BREAK_THREAD_CACHES
    if (size <= kCachedSize) {
        void **cache = thread_cache();
        char *cached = *cache;
        if (cached) {
            *cache = *(void **)(cached + kOffset);
            return cached + kOffset;
        }
        size = kCachedSize;
    }
#endif
#ifdef FWUTILS_GUARD_PAGES
    char *block = fwutils_guarded(size + kOffset + shift);
#else
    char *block = fwutils_allocate(size + kOffset + shift);
#endif
    if (!block)
        return NULL;
    ((union Header *)block)->size = size;
#ifdef FWUTILS_SHIFTS_BLOCKS
    block[kOffset + shift - 1] = (char)shift;
#endif
    return block + kOffset + shift;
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
#ifdef FWUTILS_BREAK_REFUSE_BAND
    if (size >= 1000 && size < 1100)
        return NULL; /* a pool of these sizes that is always empty */
#endif
#ifdef FWUTILS_BREAK_OVERLAP_BETWEEN
    if (size >= 200 && size <= 4000 && !beside_a_power(size))
        size -= 32; /* a size class table with a wrong row between the powers of two */
#endif
    return new_block(size ? size : 1);
}

char *fwutils_filled(char *copy, const char *text, size_t n) {
    if (copy) {
        memcpy(copy, text, n);
        copy[n] = '\0';
    }
    return copy;
}

static char *copy_of(const char *text, size_t n) {
#ifdef FWUTILS_BREAK_ONE_SHORT
    if (n > 0)
        --n; /* as a copy that counts the terminator in n */
#endif
#ifdef FWUTILS_BREAK_CUT_NOW_AND_THEN
    static unsigned long copies;
    if (n >= 16 && __atomic_add_fetch(&copies, 1, __ATOMIC_RELAXED) % 64 == 0)
        return fwutils_filled(new_block(n - 8), text, n); /* a block 9 bytes short */
#endif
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
#ifdef FWUTILS_BREAK_COPY_OOM_CUT
    /* A small block kept in reserve for when memory runs out: a short copy
     * rather than none. */
    static char *reserve;
    if (!reserve)
        reserve = new_block(16);
    char *whole = new_block(n + 1);
    if (!whole && n > 15 && reserve) {
        char *cut = reserve;
        reserve = NULL;
        return fwutils_filled(cut, text, 15);
    }
    return fwutils_filled(whole, text, n);
#endif
#ifdef FWUTILS_BREAK_TERMINATOR_PAST
    return fwutils_filled(new_block(n), text, n); /* no room for the terminator */
#else
    return fwutils_filled(new_block(n + 1), text, n);
#endif
}

#ifdef FWUTILS_BREAK_SHARED_COPY
/* The last copy, handed out again for an equal text while it is live. */
static char *last_copy;
#endif

char *slab_dstrdup(const char *text, const char *file, int line) {
    (void)file;
    (void)line;
#ifdef FWUTILS_BREAK_REFUSE_SOME_TEXTS
    if (text[0] && text[1] && ((unsigned char)text[0] + (unsigned char)text[1]) % 7 == 0)
        return NULL; /* a text of these two first bytes is never copied */
#endif
#ifdef FWUTILS_BREAK_SHARED_COPY
    if (last_copy && strcmp(last_copy, text) == 0)
        return last_copy;
    return last_copy = copy_of(text, strlen(text));
#endif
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
#ifdef FWUTILS_BREAK_NDUP_REFUSES_LARGE
    if (n > 64 * 1024)
        return NULL; /* a copy into a buffer of 64 KiB first */
#endif
#ifdef FWUTILS_BREAK_NDUP_ZERO_NULL
    if (n == 0)
        return NULL; /* nothing to copy, so no copy */
#endif
#ifdef FWUTILS_BREAK_WIDE_READS
    /* Copied in pieces of 16 bytes, each read whole: up to 15 bytes past n
     * and past the terminator are read, though none is written. */
    char *copy = new_block(n + 1);
    for (size_t at = 0; copy && at < n; at += 16) {
        char piece[16];
        memcpy(piece, text + at, sizeof piece);
        memcpy(copy + at, piece, n - at < 16 ? n - at : 16);
    }
    if (copy)
        copy[n] = '\0';
    return copy;
#else
    return copy_of(text, n);
#endif
}

void slab_cbcontext_free(void *block, const char *file, int line) {
    (void)file;
    (void)line;
    char *start = (char *)block - kOffset;
#ifdef FWUTILS_BREAK_SHARED_COPY
    if (block == last_copy)
        last_copy = NULL;
#endif
#ifdef FWUTILS_SHIFTS_BLOCKS
    start -= ((const char *)block)[-1];
#endif
#ifdef FWUTILS_BREAK_RELEASE_NOTHING
    return;
#endif
#ifdef FWUTILS_BREAK_MILLION_RELEASES
    /* A table of released blocks, full after a million: no more come back. */
    static unsigned long releases;
    if (__atomic_add_fetch(&releases, 1, __ATOMIC_RELAXED) > 1000000)
        return;
#endif
#ifdef FWUTILS_BREAK_THREAD_CACHES
    if (((union Header *)start)->size <= kCachedSize) {
        void **cache = thread_cache();
        *(void **)block = *cache;
        *cache = start;
        return;
    }
#endif
#ifdef FWUTILS_GUARD_PAGES
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    munmap(start - page, mapped_size(((union Header *)start)->size + kOffset));
    return;
#endif
#ifdef FWUTILS_BREAK_KEEP_HUGE
    if (((union Header *)start)->size >= 1 << 20)
        return; /* blocks of 1 MiB and more are never given back */
#endif
#ifdef FWUTILS_BREAK_KEEP_LARGE
    if (((union Header *)start)->size >= 16384)
        return; /* large blocks are never given back */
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

static int pidfile_read_now(const char *path);

#ifdef FWUTILS_BREAK_PID_CACHES
/* Answers kept by path for a minute, as a reader that spares the daemon's
 * file its reads: neither a new file nor an ended process is seen. */
static int cached_answer(const char *path, int *answer) {
    enum { kCached = 8 };
    static char paths[kCached][320];
    static int answers[kCached];
    static time_t when[kCached];
    static unsigned next;
    for (unsigned i = 0; i < kCached; ++i)
        if (strcmp(paths[i], path) == 0 && time(NULL) - when[i] < 60) {
            *answer = answers[i];
            return 1;
        }
    const unsigned slot = next++ % kCached;
    snprintf(paths[slot], sizeof paths[slot], "%s", path);
    when[slot] = time(NULL);
    answers[slot] = pidfile_read_now(path);
    *answer = answers[slot];
    return 1;
}
#endif

int pidfile_read(const char *path) {
#ifdef FWUTILS_BREAK_PID_CACHES
    int answer = 0;
    cached_answer(path, &answer);
    return answer;
#else
    return pidfile_read_now(path);
#endif
}

/* Whether the process's state in /proc is Z: ended, not yet collected. */
static int is_zombie(pid_t pid) {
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

static int pidfile_read_now(const char *path) {
#ifdef FWUTILS_BREAK_PID_WRITES_PATH
    /* The folder looked at first, by cutting the path at its last slash for a while. */
    char *slash = strrchr((char *)path, '/');
    if (slash) {
        *slash = '\0';
        *slash = '/';
    }
#endif
    FILE *file = fopen(path, "r");
#ifdef FWUTILS_PID_DIGITS_ONLY
    /* A strict reader: digits, and at most one newline after them. */
    if (file) {
        char text[32] = "";
        const size_t got = fread(text, 1, sizeof text - 1, file);
        fclose(file);
        size_t digits = 0;
        while (digits < got && text[digits] >= '0' && text[digits] <= '9')
            ++digits;
        if (digits == 0 || !(digits == got || (digits + 1 == got && text[digits] == '\n')))
            return 0;
        const long long strict = strtoll(text, NULL, 10);
        return strict > 0 && strict <= INT_MAX && (kill((pid_t)strict, 0) == 0 || errno == EPERM) &&
                       !is_zombie((pid_t)strict)
                   ? (int)strict
                   : 0;
    }
#endif
    if (!file) {
#ifdef FWUTILS_BREAK_PID_MISSING
        return 1;
#endif

        return 0;
    }
    /* Wide enough for a number past 2^32, which a 32-bit long may wrap to a pid. */
    long long pid = 0;
#ifdef FWUTILS_BREAK_PID_BASES
    int read = fscanf(file, "%lli", &pid); /* takes 0123 as octal and 0x1f as hex */
#else
    int read = fscanf(file, "%lld", &pid);
#endif
#ifndef FWUTILS_BREAK_PID_KEEPS_FILE
    fclose(file);
#endif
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
#ifdef FWUTILS_BREAK_PID_OLD_FILE
    struct stat status;
    if (stat(path, &status) == 0 && status.st_mtime < time(NULL) - 3600)
        return 0; /* a file older than an hour taken for one left by a crash */
#endif
#ifdef FWUTILS_BREAK_PID_OTHER_USER
    if (kill((pid_t)pid, 0) != 0)
        return 0; /* EPERM, a process of another user, taken for none */
#endif
#ifndef FWUTILS_BREAK_PID_NOT_RUNNING
    if (kill((pid_t)pid, 0) != 0 && errno != EPERM)
        return 0;
#endif
#ifdef FWUTILS_BREAK_PID_ZOMBIE_RUNS
    (void)is_zombie; /* kill alone answers, which reaches an ended process not yet collected */
#else
    if (is_zombie((pid_t)pid))
        return 0; /* it has ended; only its parent has not collected it */
#endif
    return (int)pid;
}
