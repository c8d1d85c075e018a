/* SPDX-License-Identifier: MIT */
/* What the parent learns of a child besides its records: its progress, the
 * platform call under way, and, when it crashes, where; and the read-only
 * texts against an inaccessible page that show where a call reads or
 * writes what it must not. */
/* POSIX with X/Open for sigaltstack and siginfo_t, and the BSD names for
 * MAP_ANONYMOUS, which uClibc-ng gives only under _BSD_SOURCE. */
#define _XOPEN_SOURCE 700
#define _DEFAULT_SOURCE
#define _BSD_SOURCE

#include "check.h"
#include "child.h"
#include "watch.h"

#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

struct Progress *progress;

/* Before the first child: shared, so that the parent sees a child's counts. */
int make_progress_shared(void) {
    void *shared = mmap(NULL, sizeof *progress, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return 0;
    progress = shared;
    return 1;
}

static __thread const char *call_under_way, *last_made, *writing_over;

void writing_block(const char *call) { writing_over = call; }

void entering(const char *call) {
    call_under_way = call;
    __atomic_store_n(&progress->call, call, __ATOMIC_RELAXED);
    __atomic_add_fetch(&progress->calls, 1, __ATOMIC_RELAXED);
}

static int is_release(const char *call) {
    return call && (strcmp(call, "slab_cbcontext_free") == 0 || strcmp(call, "stringlist_free") == 0);
}

/* Eight times what the probe measured, for a loaded machine and larger blocks. */
enum { kAllowanceFactor = 8 };

void expect_allocations(size_t allocations) {
    const unsigned long long ms = (unsigned long long)allocations * run_options()->call_ns * kAllowanceFactor / 1000000ULL;
    __atomic_store_n(&progress->allowance_ms, (unsigned long)ms, __ATOMIC_RELAXED);
}

void leaving(void) {
    __atomic_store_n(&progress->allowance_ms, 0UL, __ATOMIC_RELAXED);
    if (!is_release(call_under_way))
        last_made = call_under_way;
    call_under_way = NULL;
    __atomic_store_n(&progress->call, (const char *)NULL, __ATOMIC_RELAXED);
    __atomic_add_fetch(&progress->calls, 1, __ATOMIC_RELAXED);
}

/* ---- guarded texts ---- */

/* The texts handed to the platform now, for naming a crash's address; a
 * slot is claimed and given back by the thread that uses it. */
enum { kGuardedSlots = 64 };
static struct Guarded {
    int taken, ready, sealed; /* taken by a thread; ready once its fields are written, for the others */
    char *pages, *text;
    size_t size, length;
} guarded[kGuardedSlots];

static size_t page_size(void) { return (size_t)sysconf(_SC_PAGESIZE); }

/* Released mappings kept for the next texts, as a sweep makes thousands
 * of texts and a map and unmap each would cost more than the check. */
enum { kKeptMappings = 8, kLargestKept = 1 << 20 };
static pthread_mutex_t kept_lock = PTHREAD_MUTEX_INITIALIZER;
static struct Kept {
    char *pages;
    size_t size;
} kept[kKeptMappings];

/* A kept mapping of at least `size` bytes (and not four times more), writable again; null when none. */
static char *reuse_mapping(size_t size, size_t *got) {
    char *pages = NULL;
    pthread_mutex_lock(&kept_lock);
    for (int i = 0; i < kKeptMappings && !pages; ++i)
        if (kept[i].pages && kept[i].size >= size && kept[i].size / 4 <= size) {
            pages = kept[i].pages;
            *got = kept[i].size;
            kept[i].pages = NULL;
        }
    pthread_mutex_unlock(&kept_lock);
    if (pages && mprotect(pages, *got - page_size(), PROT_READ | PROT_WRITE) != 0) {
        munmap(pages, *got);
        pages = NULL;
    }
    return pages;
}

static void keep_or_unmap(char *pages, size_t size) {
    pthread_mutex_lock(&kept_lock);
    for (int i = 0; size <= kLargestKept && i < kKeptMappings && pages; ++i)
        if (!kept[i].pages) {
            kept[i].pages = pages;
            kept[i].size = size;
            pages = NULL;
        }
    pthread_mutex_unlock(&kept_lock);
    if (pages)
        munmap(pages, size);
}

char *guarded_text(size_t length) {
    const size_t page = page_size();
    size_t size = (length + 1 + page - 1) / page * page + page;
    char *pages = reuse_mapping(size, &size);
    if (!pages) {
        pages = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) {
            exhausted(length + 1);
            return NULL;
        }
        mprotect(pages + size - page, page, PROT_NONE);
    }
    char *text = pages + size - page - length - 1;
    for (int i = 0; i < kGuardedSlots; ++i)
        if (!__atomic_test_and_set(&guarded[i].taken, __ATOMIC_ACQUIRE)) {
            guarded[i].pages = pages;
            guarded[i].text = text;
            guarded[i].size = size;
            guarded[i].length = length;
            __atomic_store_n(&guarded[i].sealed, 0, __ATOMIC_RELAXED);
            __atomic_store_n(&guarded[i].ready, 1, __ATOMIC_RELEASE);
            return text;
        }
    munmap(pages, size); /* more texts at once than the check ever makes */
    fail("a slot for a guarded text", "none left");
    return NULL;
}

static struct Guarded *slot_of(const char *text) {
    for (int i = 0; i < kGuardedSlots; ++i)
        if (__atomic_load_n(&guarded[i].ready, __ATOMIC_ACQUIRE) && guarded[i].text == text)
            return &guarded[i];
    return NULL;
}

void seal_text(char *text, int sealed) {
    struct Guarded *slot = slot_of(text);
    if (slot && mprotect(slot->pages, slot->size - page_size(), sealed ? PROT_READ : PROT_READ | PROT_WRITE) == 0)
        __atomic_store_n(&slot->sealed, sealed, __ATOMIC_RELAXED);
}

int in_sealed_text(const char *text, size_t length) {
    for (int i = 0; i < kGuardedSlots; ++i) {
        const struct Guarded *slot = &guarded[i];
        if (__atomic_load_n(&slot->ready, __ATOMIC_ACQUIRE) && __atomic_load_n(&slot->sealed, __ATOMIC_RELAXED) &&
            text >= slot->text &&
            text + length <= slot->text + slot->length)
            return 1;
    }
    return 0;
}

void release_guarded(char *text) {
    struct Guarded *slot = slot_of(text);
    if (!slot)
        return;
    __atomic_store_n(&slot->ready, 0, __ATOMIC_RELAXED);
    keep_or_unmap(slot->pages, slot->size);
    slot->pages = slot->text = NULL;
    __atomic_clear(&slot->taken, __ATOMIC_RELEASE);
}

/* ---- small thread stacks ---- */

/* The guard page below a thread stack of the check's own: a fault there is
 * that thread's stack overflowing. */
static const char *stack_guard;
static size_t stack_size_given;

void *small_stack(size_t size) {
    const size_t page = page_size();
    size = (size + page - 1) / page * page;
    char *pages = mmap(NULL, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        return NULL;
    mprotect(pages, page, PROT_NONE); /* stacks grow down on every target the check runs on */
    stack_guard = pages;
    stack_size_given = size;
    return pages + page;
}

void release_small_stack(void *stack) {
    if (!stack)
        return;
    const size_t page = page_size();
    stack_guard = NULL;
    munmap((char *)stack - page, stack_size_given + page);
}

/* Mapped for the thread, not static: a sanitizer's runtime unmaps a
 * thread's alternate stack when the thread ends. */
void handle_crashes_on_this_thread(void) {
    enum { kAlternate = 16 * 1024 };
    void *alternate = mmap(NULL, kAlternate, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (alternate == MAP_FAILED)
        return;
    stack_t stack;
    memset(&stack, 0, sizeof stack);
    stack.ss_sp = alternate;
    stack.ss_size = kAlternate;
    sigaltstack(&stack, NULL);
}

/* ---- a crash, described ---- */

const char kSeparators[2][2] = {",", "\t"};

/* What the faulting address was, when the check knows it; the meaning of
 * such a fault, or null. */
static const char *where(const void *address, const char **meaning) {
    const char *at = address;
    if (stack_guard && at >= stack_guard && at < stack_guard + page_size()) {
        *meaning = "the library crashes when a component's thread releases a long mail list: the release recurses "
                   "over its nodes";
        return "overflowing the small stack of a firmware component's thread";
    }
    if (at >= kSeparators[0] && at < kSeparators[0] + sizeof kSeparators) {
        *meaning = "the library crashes at its first parse: it gives its separators from memory that cannot be "
                   "written";
        return "writing into the separator it was given";
    }
    for (int i = 0; i < kGuardedSlots; ++i) {
        const struct Guarded *slot = &guarded[i];
        if (!__atomic_load_n(&slot->ready, __ATOMIC_ACQUIRE) || at < slot->pages || at >= slot->pages + slot->size)
            continue;
        if (at >= slot->text && at <= slot->text + slot->length) {
            const int path = call_under_way && strcmp(call_under_way, "pidfile_read") == 0;
            *meaning = path ? "the library crashes when it starts the daemon: it gives the pid file's path from "
                              "memory that cannot be written"
                            : "the library's parses change the caller's reply, or crash where it cannot be written";
            return path ? "writing into the path it was given" : "writing into the text it was given";
        }
        *meaning = "the library can crash where a reply ends at the end of a page";
        return at > slot->text ? "reading past the end of the text it was given"
                               : "reading before the text it was given";
    }
    return NULL;
}

static void crashed(int signal_number, siginfo_t *info, void *context) {
    (void)context;
    const char *meaning = NULL, *place = NULL, *after = NULL;
    if (signal_number == SIGSEGV || signal_number == SIGBUS)
        place = where(info->si_addr, &meaning);
    if (!place && writing_over && (signal_number == SIGSEGV || signal_number == SIGBUS)) {
        /* The check's own write over a block it was given, outside any call. */
        after = writing_over;
        place = "writing over the block it gave, which is shorter than asked";
        meaning = "the library's records are written past the blocks they are given: a crash, or damaged records";
    }
    if (!place && is_release(call_under_way) && last_made) {
        /* A release that stops is most often one that meets a heap that
         * the calls before it damaged. */
        after = last_made;
        meaning = "the library's texts damage the heap: a crash where the library releases a record";
    } else if (!place && call_under_way && signal_number == SIGABRT) {
        meaning = "the library's texts damage the heap: a crash later, where the library allocates";
    }
    report_crash(call_under_way, after, place, meaning);
    signal(signal_number, SIG_DFL);
    raise(signal_number); /* delivered with the default action once this returns */
}

void report_crashes(void) {
    static char alternate[64 * 1024]; /* off the stack, which may be what ran out */
    stack_t stack;
    memset(&stack, 0, sizeof stack);
    stack.ss_sp = alternate;
    stack.ss_size = sizeof alternate;
    sigaltstack(&stack, NULL);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = crashed;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    static const int kSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};
    for (size_t i = 0; i < COUNT(kSignals); ++i)
        sigaction(kSignals[i], &action, NULL);
}
