// SPDX-License-Identifier: MIT
// Stand-in for the firmware's utility libraries: a checking debug allocator,
// string lists and a pid-file reader. It records every live block so that
// tests can prove that nothing leaks, aborts on any misuse (a release of
// null, of an unknown block or of a block released before), and can make a
// chosen allocating call fail so that every failure path can be reached.
#include "firmware_utils.h"
#include "split_pieces.h"
#include "standin_control.h"

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

constexpr uint64_t kLiveMagic = 0x6c6976656d61696cULL; // a block handed out
constexpr uint64_t kFreedMagic = 0x667265656d61696cULL;

// Bookkeeping sits right before each block, so it costs no lookup and no
// cache miss beyond the block itself; live blocks are chained for reports.
// Aligned as malloc aligns on the target (8 bytes on 32-bit ARM, 16 on
// x86-64), so that the header fits the block malloc gives, and the block
// after it is aligned as malloc's are.
struct alignas(max_align_t) Header {
    uint64_t magic;
    Header *prev;
    Header *next;
    size_t size;
    const char *file;
    int line;
};

// A lock that cannot throw: the stand-in is linked into C programs too, and
// a block held across a lock that might throw would leak on that path.
class Lock {
  public:
    explicit Lock(pthread_mutex_t &mutex) : mutex_(mutex) {
        if (pthread_mutex_lock(&mutex_) != 0)
            abort();
    }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;
    ~Lock() { pthread_mutex_unlock(&mutex_); }

  private:
    pthread_mutex_t &mutex_;
};

struct Allocator {
    pthread_mutex_t lock;
    Header live; // ring anchor
    size_t live_blocks;
    size_t live_bytes;
    size_t peak_bytes;
    unsigned long calls;
    unsigned long append_links; // counted without the lock, atomically
    unsigned long fail_at;
    bool fail_persistent;
    bool drop_empty_pieces;
    standin_call_observer observer;
    void *observer_context;
};

// Constant-initialized and trivially destructible, so it is usable before
// any constructor runs and until the process ends, after other static
// destructors that release blocks.
Allocator the_allocator = {PTHREAD_MUTEX_INITIALIZER, {kLiveMagic, &the_allocator.live, &the_allocator.live, 0, nullptr, 0},
                           0, 0, 0, 0, 0, 0, false, false, nullptr, nullptr};
// clang 15 and later deprecate the older trait.
#if defined(__has_builtin)
#if __has_builtin(__is_trivially_destructible)
#define TRIVIALLY_DESTRUCTIBLE(type) __is_trivially_destructible(type)
#endif
#endif
#ifndef TRIVIALLY_DESTRUCTIBLE
#define TRIVIALLY_DESTRUCTIBLE(type) __has_trivial_destructor(type)
#endif
static_assert(TRIVIALLY_DESTRUCTIBLE(Allocator), "the allocator outlives every static destructor");

Allocator &allocator() { return the_allocator; }

[[noreturn]] void misuse(const char *what, const void *block, const char *file, int line) {
    fprintf(stderr, "stand-in allocator: %s %p (called from %s:%d)\n", what, block, file ? file : "?", line);
    abort();
}

// Counts one allocating call, under the lock; true when it is to fail.
bool counted_call_fails(Allocator &a, standin_call_kind kind, const char *file, int line,
                        const void *caller) {
    ++a.calls;
    bool fails = a.fail_at != 0 && (a.calls == a.fail_at || (a.fail_persistent && a.calls > a.fail_at));
    if (a.observer) {
        standin_call call{kind, a.calls, file, line, caller, fails ? 1 : 0};
        a.observer(&call, a.observer_context);
    }
    return fails;
}

bool next_call_fails(standin_call_kind kind, const char *file, int line, const void *caller) {
    Allocator &a = allocator();
    Lock hold(a.lock);
    return counted_call_fails(a, kind, file, line, caller);
}

void link_block(Allocator &a, Header *header) {
    header->magic = kLiveMagic;
    header->prev = a.live.prev;
    header->next = &a.live;
    a.live.prev->next = header;
    a.live.prev = header;
    ++a.live_blocks;
    a.live_bytes += header->size;
    if (a.live_bytes > a.peak_bytes)
        a.peak_bytes = a.live_bytes;
}

// A new tracked block; with `kind` set, the call is counted and may fail.
void *track(size_t size, const char *file, int line, const standin_call_kind *kind = nullptr,
            const void *caller = nullptr) {
    Header *header = static_cast<Header *>(malloc(sizeof(Header) + size));
    Allocator &a = allocator();
    {
        Lock hold(a.lock);
        bool fails = kind && counted_call_fails(a, *kind, file, line, caller);
        if (header && !fails) {
            header->size = size;
            header->file = file;
            header->line = line;
            link_block(a, header);
            return header + 1;
        }
    }
    free(header);
    return nullptr;
}

void untrack(void *block, const char *file, int line) {
    if (!block)
        misuse("release of null", block, file, line);
    Header *header = static_cast<Header *>(block) - 1;
    Allocator &a = allocator();
    {
        Lock hold(a.lock);
        if (header->magic != kLiveMagic || header->prev->next != header || header->next->prev != header)
            misuse("release of an unknown or already released block", block, file, line);
        header->prev->next = header->next;
        header->next->prev = header->prev;
        header->magic = kFreedMagic;
        --a.live_blocks;
        a.live_bytes -= header->size;
    }
    free(header);
}

char *track_copy(const char *text, size_t n, const char *file, int line, standin_call_kind kind,
                 const void *caller) {
    char *copy = static_cast<char *>(track(n + 1, file, line, &kind, caller));
    if (copy) {
        memcpy(copy, text, n);
        copy[n] = '\0';
    }
    return copy;
}

constexpr const char kListTag[] = "stringlist";

// A node and its text live in one tracked block.
stringlist *new_node(const char *text, size_t n) {
    stringlist *node = static_cast<stringlist *>(track(sizeof(stringlist) + n + 1, kListTag, 0));
    if (!node)
        return nullptr;
    node->next = nullptr;
    node->text = reinterpret_cast<char *>(node + 1);
    memcpy(node->text, text, n);
    node->text[n] = '\0';
    return node;
}

void free_nodes(stringlist *node) {
    while (node) {
        stringlist *next = node->next;
        untrack(node, kListTag, 0);
        node = next;
    }
}

} // namespace

extern "C" {

void *slab_dmalloc(size_t size, const char *file, int line) {
    const standin_call_kind kind = STANDIN_DMALLOC;
    return track(size, file, line, &kind, __builtin_return_address(0));
}

char *slab_dstrdup(const char *text, const char *file, int line) {
    if (!text)
        misuse("copy of null", text, file, line);
    return track_copy(text, strlen(text), file, line, STANDIN_DSTRDUP, __builtin_return_address(0));
}

char *slab_dstrndup(const char *text, size_t n, const char *file, int line) {
    if (!text)
        misuse("copy of null", text, file, line);
    if (strnlen(text, n) < n)
        misuse("copy of more bytes than the text holds, from", text, file, line);
    return track_copy(text, n, file, line, STANDIN_DSTRNDUP, __builtin_return_address(0));
}

void slab_cbcontext_free(void *block, const char *file, int line) { untrack(block, file, line); }

stringlist *stringlist_split(const char *text, const char *separator) {
    if (!text || !separator || strlen(separator) != 1)
        misuse("split with a bad argument", text, kListTag, 0);
    if (next_call_fails(STANDIN_SPLIT, nullptr, 0, __builtin_return_address(0)))
        return nullptr;
    bool drop = false;
    {
        Allocator &a = allocator();
        Lock hold(a.lock);
        drop = a.drop_empty_pieces;
    }
    return split_pieces(text, separator[0], new_node, free_nodes, drop);
}

int stringlist_append_string(stringlist **head, const char *text) {
    if (!head || !text)
        misuse("append with a bad argument", text, kListTag, 0);
    if (next_call_fails(STANDIN_APPEND, nullptr, 0, __builtin_return_address(0)))
        return -1;
    unsigned long links = 0;
    while (*head) {
        head = &(*head)->next;
        ++links;
    }
    __atomic_fetch_add(&allocator().append_links, links, __ATOMIC_RELAXED);
    stringlist *node = new_node(text, strlen(text));
    if (!node)
        return -1;
    *head = node;
    return 0;
}

void stringlist_free(stringlist **head) {
    if (!head)
        misuse("free of a null head", head, kListTag, 0);
    free_nodes(*head);
    *head = nullptr;
}

// Whether /proc gives the process's state as Z: it has ended, and only its
// parent has not collected it yet. Without /proc, it is taken to run.
static bool is_zombie(long pid) {
    char path[48];
    snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char line[256];
    ssize_t n = read(fd, line, sizeof line - 1);
    close(fd);
    if (n <= 0)
        return false;
    line[n] = '\0';
    const char *name_end = strrchr(line, ')'); // the name may hold spaces and parentheses
    return name_end && name_end[1] == ' ' && name_end[2] == 'Z';
}

int pidfile_read(const char *path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char digits[32] = {};
    ssize_t n = read(fd, digits, sizeof digits - 1);
    close(fd);
    if (n <= 0)
        return 0;
    long pid = strtol(digits, nullptr, 10);
    if (pid <= 0 || pid > 0x7fffffffL)
        return 0;
    if (kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return 0; // EPERM: a process of another user, which runs
    if (is_zombie(pid))
        return 0;
    return int(pid);
}

void standin_reset_calls(void) {
    Allocator &a = allocator();
    Lock hold(a.lock);
    a.calls = 0;
    __atomic_store_n(&a.append_links, 0UL, __ATOMIC_RELAXED);
    a.fail_at = 0;
    a.fail_persistent = false;
}

void standin_fail_call(unsigned long n, int persistent) {
    Allocator &a = allocator();
    Lock hold(a.lock);
    a.fail_at = n;
    a.fail_persistent = persistent != 0;
}

unsigned long standin_allocating_calls(void) {
    Allocator &a = allocator();
    Lock hold(a.lock);
    return a.calls;
}

unsigned long standin_append_links_followed(void) {
    Allocator &a = allocator();
    Lock hold(a.lock);
    return __atomic_load_n(&a.append_links, __ATOMIC_RELAXED);
}

void standin_drop_empty_pieces(int drop) {
    Allocator &a = allocator();
    Lock hold(a.lock);
    a.drop_empty_pieces = drop != 0;
}

void standin_observe_calls(standin_call_observer observer, void *context) {
    Allocator &a = allocator();
    Lock hold(a.lock);
    a.observer = observer;
    a.observer_context = context;
}

size_t standin_live_blocks(void) {
    Allocator &a = allocator();
    Lock hold(a.lock);
    return a.live_blocks;
}

size_t standin_live_bytes(void) {
    Allocator &a = allocator();
    Lock hold(a.lock);
    return a.live_bytes;
}

size_t standin_peak_bytes(void) {
    Allocator &a = allocator();
    Lock hold(a.lock);
    return a.peak_bytes;
}

void standin_reset_peak(void) {
    Allocator &a = allocator();
    Lock hold(a.lock);
    a.peak_bytes = a.live_bytes;
}

size_t standin_report_live(FILE *out) {
    Allocator &a = allocator();
    Lock hold(a.lock);
    for (const Header *h = a.live.next; h != &a.live; h = h->next)
        fprintf(out, "live block %p: %zu bytes from %s:%d\n", static_cast<const void *>(h + 1), h->size,
                     h->file ? h->file : "?", h->line);
    return a.live_blocks;
}

} // extern "C"
