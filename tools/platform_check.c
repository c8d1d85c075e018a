/* SPDX-License-Identifier: MIT */
/*
 * maildparse-platform-check: checks, through the firmware's own functions,
 * each property of the debug allocator, the string lists and the pid-file
 * reader that libmaildparse relies on, then parses a built-in set of replies
 * and compares each record with the one expected and each reply with its
 * original text. Run it on the target against the firmware's libraries.
 *
 * Each property is judged in a child process of its own, so that a platform
 * that crashes fails that property, by name, and the check goes on. Lines,
 * each written as soon as it is decided: "FAILED: PROPERTY: expected X, got
 * Y" or "FAILED: PROPERTY: killed by signal N"; "note:" for what the library
 * leaves to the platform (reported, not judged); "N passed, M failed" last.
 * Exit status 0 only when every property holds. No allocation is made to
 * fail: a firmware allocator cannot be told to.
 */
#define _POSIX_C_SOURCE 200809L /* fork, kill, mkstemp in C99 */

#include "firmware_utils.h"
#include "maildparse.h"

#include <signal.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

static const char kTag[] = "maildparse-platform-check";

/* A child that found its property broken, and said how, exits with this. */
enum { kReported = 10 };

/* The texts' lengths that matter: empty, one byte, and both sides of the
 * sizes where an implementation might cut or change its strategy. */
static const size_t kLengths[] = {0, 1, 63, 64, 255, 256, 4095, 4096, (size_t)1 << 20};
#define COUNT(array) (sizeof(array) / sizeof((array)[0]))

static int passed;
static int failed;

/* In a child: the property it judges, and whether it holds so far. */
static const char *judged;
static int holds;

static void fail(const char *expected, const char *got) {
    holds = 0;
    printf("FAILED: %s: expected %s, got %s\n", judged, expected, got);
    fflush(stdout);
}

static void check(int ok, const char *expected, const char *got) {
    if (!ok)
        fail(expected, got);
}

static void check_text(const char *expected, const char *got) {
    char quoted_expected[1100], quoted_got[1100]; /* a record's description is at most 1024 bytes */
    snprintf(quoted_expected, sizeof quoted_expected, "\"%s\"", expected);
    if (got)
        snprintf(quoted_got, sizeof quoted_got, "\"%s\"", got);
    else
        snprintf(quoted_got, sizeof quoted_got, "null");
    check(got && strcmp(expected, got) == 0, quoted_expected, quoted_got);
}

static void note(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    printf("note: ");
    vprintf(format, arguments);
    printf("\n");
    va_end(arguments);
    fflush(stdout);
}

/* Runs body(argument) in a child and counts `property` as passed or failed:
 * a child that crashes or ends otherwise than by saying fails it too. */
static void judge(const char *property, void (*body)(const void *), const void *argument) {
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        judged = property;
        holds = 1;
        body(argument);
        fflush(stdout);
        _exit(holds ? 0 : kReported);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        ++failed;
        printf("FAILED: %s: not judged, as no child process could be made\n", property);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        ++passed;
    } else {
        ++failed;
        if (WIFSIGNALED(status))
            printf("FAILED: %s: killed by signal %d\n", property, WTERMSIG(status));
        else if (WEXITSTATUS(status) != kReported)
            printf("FAILED: %s: ended with status %d\n", property, WEXITSTATUS(status));
    }
    fflush(stdout);
}

/* A text of `length` bytes of letters, which no separator is among, and
 * its terminator; `shift` makes texts of one length differ. */
static char *letters(size_t length, int shift) {
    char *text = malloc(length + 1);
    if (!text) {
        fail("memory for a text of the check", "none");
        return NULL;
    }
    for (size_t i = 0; i < length; ++i)
        text[i] = (char)('a' + (int)((i + (size_t)shift) % 26));
    text[length] = '\0';
    return text;
}

/* Whether every byte of `length` bytes can be written and read back; the
 * bytes are left as they were. A block that cannot be written at all
 * crashes the child, which fails the property all the same. */
static int writable(char *text, size_t length) {
    volatile unsigned char *bytes = (unsigned char *)text;
    int ok = 1;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char saved = bytes[i], flipped = (unsigned char)~saved;
        bytes[i] = flipped;
        ok = ok && bytes[i] == flipped;
        bytes[i] = saved;
    }
    return ok;
}

/* Whether `copy` holds exactly the `length` bytes of `original`, and each
 * of its bytes can be written; says which when not. */
static void check_copy(char *copy, const char *original, size_t length, const char *what) {
    char expected[96], got[96];
    snprintf(expected, sizeof expected, "%s of %zu bytes", what, length);
    if (!copy) {
        fail(expected, "null");
        return;
    }
    const size_t copied = strlen(copy);
    const char *flaw = copied != length                     ? ""
                       : memcmp(copy, original, length) != 0 ? " that differ"
                       : !writable(copy, length)             ? " that cannot be written"
                                                              : NULL;
    if (flaw) {
        snprintf(got, sizeof got, "%s of %zu bytes%s", what, copied, flaw);
        fail(expected, got);
    }
}

static int count_nodes(const struct stringlist *list) {
    int count = 0;
    for (; list; list = list->next)
        ++count;
    return count;
}

/* The pieces of a list as "a|b|c", or "(null)" for no list. */
static void join_pieces(const struct stringlist *list, char *out, size_t size) {
    size_t used = 0;
    out[0] = '\0';
    if (!list) {
        snprintf(out, size, "(null)");
        return;
    }
    for (; list && used < size; list = list->next)
        used += (size_t)snprintf(out + used, size - used, "%s%s", list->text, list->next ? "|" : "");
}

static int inside(const char *p, const char *text, size_t length) { return p >= text && p <= text + length; }

/* ---- string lists ---- */

struct SplitCase {
    const char *text;
    const char *separator;
    const char *pieces;
};

/* No empty pieces: their handling is the platform's choice. */
static const struct SplitCase kSplits[] = {
    {"a,bb,ccc", ",", "a|bb|ccc"},
    {"server:mx,port:995,user:u1,x", ",", "server:mx|port:995|user:u1|x"},
    {"OK\toverview\tserver:mx", "\t", "OK|overview|server:mx"},
    {"no separator", ",", "no separator"},
};

static void split_in_order(const void *unused) {
    (void)unused;
    for (size_t i = 0; i < COUNT(kSplits); ++i) {
        char copy[128], got[256];
        snprintf(copy, sizeof copy, "%s", kSplits[i].text);
        struct stringlist *list = stringlist_split(copy, kSplits[i].separator);
        join_pieces(list, got, sizeof got);
        check_text(kSplits[i].pieces, got);
        stringlist_free(&list);
    }
}

static void split_leaves_text(const void *unused) {
    (void)unused;
    for (size_t i = 0; i < COUNT(kSplits); ++i) {
        char copy[128];
        snprintf(copy, sizeof copy, "%s", kSplits[i].text);
        struct stringlist *list = stringlist_split(copy, kSplits[i].separator);
        check_text(kSplits[i].text, copy);
        stringlist_free(&list);
    }
}

static void split_copies(const void *unused) {
    (void)unused;
    char copy[] = "server:mx,port:995,user:u1";
    struct stringlist *list = stringlist_split(copy, ",");
    for (struct stringlist *node = list; node; node = node->next)
        check(node->text && !inside(node->text, copy, strlen(copy)), "copies", "a piece inside the text");
    stringlist_free(&list);
}

/* Two pieces of each length, each whole and writable to its last byte. */
static void split_lengths(const void *unused) {
    (void)unused;
    for (size_t i = 0; i < COUNT(kLengths) && holds; ++i) {
        const size_t n = kLengths[i];
        char *first = letters(n, 0), *second = letters(n, 1), *text = malloc(2 * n + 2);
        if (first && second && text) {
            sprintf(text, "%s,%s", first, second);
            struct stringlist *list = stringlist_split(text, ",");
            char expected[64], got[64];
            snprintf(expected, sizeof expected, "2 pieces of %zu bytes", n);
            snprintf(got, sizeof got, "%d pieces", count_nodes(list));
            check(count_nodes(list) == 2, expected, got);
            if (count_nodes(list) == 2) {
                check_copy(list->text, first, n, "a first piece");
                check_copy(list->next->text, second, n, "a second piece");
            }
            stringlist_free(&list);
        }
        free(first);
        free(second);
        free(text);
    }
}

/* What the library leaves to the platform, reported and not judged. */
static void report_open_choices(void) {
    char text[] = "a,,b";
    char empty[] = "";
    char got[128];
    struct stringlist *list = stringlist_split(text, ",");
    join_pieces(list, got, sizeof got);
    note("left to the platform: adjacent separators in \"a,,b\" give %d piece%s: %s", count_nodes(list),
         count_nodes(list) == 1 ? "" : "s", got);
    stringlist_free(&list);
    list = stringlist_split(empty, ",");
    if (list)
        note("left to the platform: an empty text gives a list of %d piece%s", count_nodes(list),
             count_nodes(list) == 1 ? "" : "s");
    else
        note("left to the platform: an empty text gives no list");
    stringlist_free(&list);
}

static void append_succeeds(const void *unused) {
    (void)unused;
    struct stringlist *head = NULL;
    char text[] = "first";
    char got[32];
    int result = stringlist_append_string(&head, text);
    snprintf(got, sizeof got, "%d", result);
    check(result >= 0, "0 or more", got);
    stringlist_free(&head);
}

static void append_to_empty(const void *unused) {
    (void)unused;
    struct stringlist *head = NULL;
    char text[] = "first";
    stringlist_append_string(&head, text);
    check(head && count_nodes(head) == 1, "one node", head ? "another count" : "an empty head");
    stringlist_free(&head);
}

static void append_at_end(const void *unused) {
    (void)unused;
    struct stringlist *head = NULL;
    char first[] = "first", second[] = "second", third[] = "third";
    stringlist_append_string(&head, first);
    stringlist_append_string(&head, second);
    struct stringlist **tail = &head;
    while (*tail)
        tail = &(*tail)->next;
    stringlist_append_string(tail, third); /* handed the last link, as the library hands it */
    char got[128];
    join_pieces(head, got, sizeof got);
    check_text("first|second|third", got);
    stringlist_free(&head);
}

static void append_copies(const void *unused) {
    (void)unused;
    struct stringlist *head = NULL;
    char text[] = "copy";
    stringlist_append_string(&head, text);
    check(head && head->text != text, "a copy", "the text given");
    text[0] = 'C';
    check_text("copy", head ? head->text : NULL);
    stringlist_free(&head);
}

static void append_lengths(const void *unused) {
    (void)unused;
    for (size_t i = 0; i < COUNT(kLengths) && holds; ++i) {
        char *text = letters(kLengths[i], 2);
        struct stringlist *head = NULL;
        if (text && stringlist_append_string(&head, text) >= 0 && head)
            check_copy(head->text, text, kLengths[i], "an appended copy");
        else if (text)
            fail("an appended copy", "none");
        stringlist_free(&head);
        free(text);
    }
}

static void free_empties_head(const void *unused) {
    (void)unused;
    struct stringlist *head = NULL;
    char text[] = "one";
    stringlist_append_string(&head, text);
    stringlist_free(&head);
    check(head == NULL, "null", "a node");
}

static void free_accepts_empty(const void *unused) {
    (void)unused;
    struct stringlist *head = NULL;
    stringlist_free(&head);
    check(head == NULL, "null", "a node");
}

/* ---- the debug allocator ---- */

/* The alignment of the most demanding of C's own types: what malloc gives. */
struct AlignmentProbe {
    char c;
    union {
        long double l;
        long long n;
        double d;
        void *p;
        void (*f)(void);
    } u;
};
#define MAX_ALIGNMENT offsetof(struct AlignmentProbe, u)

/* Two blocks of each size at once, each filled to its last byte: a block
 * smaller than asked for overlaps the other, or corrupts the heap. */
static void dmalloc_sizes(const void *unused) {
    (void)unused;
    for (size_t i = 0; i < COUNT(kLengths) && holds; ++i) {
        const size_t n = kLengths[i] ? kLengths[i] : 1; /* the library never asks for 0 bytes */
        unsigned char *a = slab_dmalloc(n, kTag, __LINE__), *b = slab_dmalloc(n, kTag, __LINE__);
        char expected[64];
        snprintf(expected, sizeof expected, "two blocks of %zu bytes", n);
        check(a && b, expected, "null");
        if (a && b) {
            memset(a, 0xa5, n);
            memset(b, 0x5a, n);
            size_t intact = 0;
            while (intact < n && a[intact] == 0xa5 && b[intact] == 0x5a)
                ++intact;
            char got[96];
            snprintf(got, sizeof got, "blocks that overlap or change from byte %zu", intact);
            check(intact == n, expected, got);
        }
        if (a)
            slab_cbcontext_free(a, kTag, __LINE__);
        if (b)
            slab_cbcontext_free(b, kTag, __LINE__);
    }
}

static void dmalloc_alignment(const void *unused) {
    (void)unused;
    static const size_t kSizes[] = {1, 2, 3, 5, 8, 12, 24, 40, 48, 100, 4095};
    for (size_t i = 0; i < COUNT(kSizes); ++i) {
        void *block = slab_dmalloc(kSizes[i], kTag, __LINE__);
        char expected[64], got[64];
        snprintf(expected, sizeof expected, "blocks aligned to %zu bytes", (size_t)MAX_ALIGNMENT);
        snprintf(got, sizeof got, "a block of %zu bytes at %p", kSizes[i], block);
        check(block && (uintptr_t)block % MAX_ALIGNMENT == 0, expected, got);
        if (block)
            slab_cbcontext_free(block, kTag, __LINE__);
    }
}

/* A copy that an allocator made of the first `length` bytes of `text`,
 * checked and released. */
static void check_allocated_copy(char *copy, const char *text, size_t length) {
    check(copy != text, "a copy", "the text given");
    if (copy == text)
        return;
    check_copy(copy, text, length, "a copy");
    if (copy)
        slab_cbcontext_free(copy, kTag, __LINE__);
}

static void dstrdup_copies(const void *unused) {
    (void)unused;
    for (size_t i = 0; i < COUNT(kLengths) && holds; ++i) {
        char *text = letters(kLengths[i], 3);
        if (!text)
            return;
        check_allocated_copy(slab_dstrdup(text, kTag, __LINE__), text, kLengths[i]);
        free(text);
    }
}

/* n bytes of a longer text, for each length; 0 gives an empty text. */
static void dstrndup_copies(const void *unused) {
    (void)unused;
    for (size_t i = 0; i < COUNT(kLengths) && holds; ++i) {
        char *text = letters(kLengths[i] + 7, 4);
        if (!text)
            return;
        check_allocated_copy(slab_dstrndup(text, kLengths[i], kTag, __LINE__), text, kLengths[i]);
        free(text);
    }
}

static void release_all_three(const void *unused) {
    (void)unused;
    for (int round = 0; round < 64; ++round) {
        void *block = slab_dmalloc(48, kTag, __LINE__);
        char *copy = slab_dstrdup("copy", kTag, __LINE__);
        char *part = slab_dstrndup("part of it", 4, kTag, __LINE__);
        check(block && copy && part, "three blocks", "null");
        if (block)
            slab_cbcontext_free(block, kTag, __LINE__);
        if (copy)
            slab_cbcontext_free(copy, kTag, __LINE__);
        if (part)
            slab_cbcontext_free(part, kTag, __LINE__);
    }
}

/* The resident set in KiB, or -1 when it cannot be read. */
static long resident_kib(void) {
    FILE *file = fopen("/proc/self/statm", "r");
    long size = 0, resident = -1;
    if (!file)
        return -1;
    if (fscanf(file, "%ld %ld", &size, &resident) != 2)
        resident = -1;
    fclose(file);
    return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

/* A release that keeps its block makes every round cost 64 KiB more; the
 * check stops as soon as the growth passes the bound, so a broken platform
 * costs a small target at most the bound and a block. */
enum { kReleaseBlock = 64 * 1024, kReleaseRounds = 256, kWarmRounds = 8, kGrowthBoundKib = 1024 };

/* AddressSanitizer holds released blocks back from reuse for a while. */
#if defined(__SANITIZE_ADDRESS__)
#define RELEASES_ARE_HELD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RELEASES_ARE_HELD 1
#endif
#endif

static void release_reuses(const void *unused) {
    (void)unused;
#ifdef RELEASES_ARE_HELD
    note("slab_cbcontext_free's release is not measured under AddressSanitizer, which holds released blocks");
    return;
#endif
    long baseline = -1;
    for (int round = 0; round < kReleaseRounds; ++round) {
        unsigned char *block = slab_dmalloc(kReleaseBlock, kTag, __LINE__);
        if (!block) {
            fail("a block of 64 KiB", "null");
            return;
        }
        memset(block, round, kReleaseBlock);
        slab_cbcontext_free(block, kTag, __LINE__);
        const long now = resident_kib();
        if (now < 0) {
            note("slab_cbcontext_free's release is not measured: /proc/self/statm cannot be read");
            return;
        }
        if (round == kWarmRounds)
            baseline = now;
        if (baseline >= 0 && now - baseline > kGrowthBoundKib) {
            char expected[96], got[96];
            snprintf(expected, sizeof expected, "a resident set within %d KiB over %d rounds", kGrowthBoundKib,
                     kReleaseRounds);
            snprintf(got, sizeof got, "%ld KiB more after %d rounds of 64 KiB", now - baseline, round - kWarmRounds);
            fail(expected, got);
            return;
        }
    }
}

/* ---- the pid-file reader ---- */

/* A pid file for the check, with `content`; its path lands in `path`. */
static int pid_file(char (*path)[64], const char *content) {
    snprintf(*path, sizeof *path, "/tmp/maildparse-platform-check-XXXXXX");
    int fd = mkstemp(*path);
    if (fd < 0) {
        fail("a pid file in /tmp", "none");
        return 0;
    }
    size_t length = strlen(content);
    int written = write(fd, content, length) == (ssize_t)length;
    close(fd);
    if (!written)
        fail("a pid file in /tmp", "a failed write");
    return written;
}

/* A pid that names no process: a child that has ended and been collected. */
static long ended_pid(void) {
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    if (child < 0)
        return -1;
    waitpid(child, NULL, 0);
    return (long)child;
}

struct PidCase {
    const char *property;
    const char *content; /* null: this process's pid; "": the file is removed first */
    int running;
};

static const struct PidCase kPidCases[] = {
    {"pidfile_read is positive for a pid file naming a running process", NULL, 1},
    {"pidfile_read is not positive for a pid file naming a process that does not run", "ended", 0},
    {"pidfile_read is not positive for a missing pid file", "missing", 0},
    {"pidfile_read is not positive for an empty pid file", "", 0},
    {"pidfile_read is not positive for a pid file of garbage", "maild\n", 0},
    {"pidfile_read is not positive for a pid file of \"0\"", "0\n", 0},
    {"pidfile_read is not positive for a pid file of \"-1\"", "-1\n", 0},
};

static void pid_file_case(const void *argument) {
    const struct PidCase *c = argument;
    char path[64], content[32];
    if (!c->content)
        snprintf(content, sizeof content, "%ld\n", (long)getpid());
    else if (strcmp(c->content, "ended") == 0)
        snprintf(content, sizeof content, "%ld\n", ended_pid());
    else
        snprintf(content, sizeof content, "%s", strcmp(c->content, "missing") == 0 ? "" : c->content);
    if (!pid_file(&path, content))
        return;
    if (c->content && strcmp(c->content, "missing") == 0)
        unlink(path);
    int result = pidfile_read(path);
    unlink(path);
    char got[32];
    snprintf(got, sizeof got, "%d", result);
    check(c->running ? result > 0 : result <= 0, c->running ? "positive" : "0 or less", got);
}

/* ---- the parsers on the platform ---- */

struct ReplyCase {
    const char *name;
    int body; /* parsed with maild_parse_body */
    const char *reply;
    const char *expected;
};

/* Replies whose records do not depend on what the platform chooses for
 * adjacent separators and empty texts: no split meets either. */
static const struct ReplyCase kReplies[] = {
    {"overview with three mails", 0,
     "OK\toverview\tserver:pop.example.org,port:995,user:alice\tnumber:9\tnumber_new:1\tnumber_marked:7\tlist:"
     "<_mail><_from>Bob</_from><_subject>Hi\tthere</_subject><_uid>U1</_uid><_date_sec>1766400000</_date_sec>"
     "<_state>read</_state><_attach>no</_attach></_mail>"
     "<_mail><_from>Carol</_from><_subject>Report</_subject><_uid>U2</_uid><_date_sec>-5</_date_sec>"
     "<_state>new</_state><_attach>yes</_attach>"
     "<_mail><_from>Bot</_from><_subject>Build</_subject><_uid>U3</_uid><_date_sec>4102444800</_date_sec>"
     "<_state>invisible</_state><_attach>mostlikely</_attach>",
     "1 server=pop.example.org port=995 user=alice number=3 new=1 marked=1 error=0 uid=null text=null"
     " [U1 Bob Hi\tthere 1766400000 1 0] [U2 Carol Report -5 0 2] [U3 Bot Build 4102444800 2 1]"},
    {"overview, list stopped at the second mail", 0,
     "OK\toverview\tserver:mx,port:65561,user:u\tnumber:3\tnumber_new:2\tnumber_marked:0\tlist:"
     "<_mail><_from>a</_from><_subject>s</_subject><_uid>1</_uid><_date_sec>1</_date_sec>"
     "<_state>read</_state><_attach>no</_attach><_mail><_from>b</_from><_subject>t<_uid>2</_uid>",
     "1 server=mx port=25 user=u number=1 new=2 marked=1 error=0 uid=null text=null [1 a s 1 1 0]"},
    {"overview counters only", 0,
     "OK\toverview\tserver:imap.example.net,port:110,user:bob\tnumber:12\tnumber_new:2\tnumber_marked:5",
     "1 server=imap.example.net port=110 user=bob number=12 new=2 marked=5 error=0 uid=null text=null"},
    {"overview head without number_new", 0, "OK\toverview\tserver:mx,port:995,user:u1\tnumber:3\tnumber_marked:2",
     "0 server=mx port=995 user=u1 number=3 new=0 marked=0 error=0 uid=null text=null"},
    {"overview account without user", 0, "OK\toverview\tserver:mx,port:995\tnumber:3\tnumber_new:1\tnumber_marked:2",
     "0 server=null port=110 user=null number=0 new=0 marked=0 error=0 uid=null text=null"},
    {"overview error reply with a detail", 0,
     "ERROR\toverview\t503\tServer busy\tserver:pop.example.org,port:110,user:alice\ttry again in 60 s",
     "1 server=pop.example.org port=110 user=alice number=0 new=0 marked=0 error=503 uid=null"
     " text=try again in 60 s"},
    {"overview error reply without an account", 0, "ERROR\toverview\t503\tBusy",
     "0 server=null port=110 user=null number=0 new=0 marked=0 error=503 uid=null text=null"},
    {"body reply", 1,
     "OK\tbody\tserver:pop.example.org,port:995,user:alice\tinfo:<_mail><_uid>UID-1001</_uid></_mail>\tbody:"
     "Hi Alice,\n\nLunch?\tYes.\n",
     "1 server=pop.example.org port=995 user=alice number=0 new=0 marked=0 error=0 uid=UID-1001"
     " text=Hi Alice,\n\nLunch?\tYes.\n"},
    {"body reply without its closing marker", 1, "OK\tbody\tserver:mx,port:995,user:u1\tinfo:<_mail><_uid>42</_uid>",
     "0 server=mx port=995 user=u1 number=0 new=0 marked=0 error=0 uid=null text=null"},
    {"body error reply", 1, "ERROR\tbody\t404\tNo such mail\tserver:pop.example.org,port:995,user:alice",
     "0 server=pop.example.org port=995 user=alice number=0 new=0 marked=0 error=404 uid=null"
     " text=No such mail\tserver:pop.example.org,port:995,user:alice"},
    {"neither form", 0, "hello", "0 server=null port=110 user=null number=0 new=0 marked=0 error=0 uid=null text=null"},
};

static void describe(const maild_polled_acc_content *c, int result, char *out, size_t size) {
    int used = snprintf(out, size, "%d server=%s port=%u user=%s number=%ld new=%ld marked=%ld error=%ld uid=%s text=%s",
                        result, c->server ? c->server : "null", (unsigned)c->port, c->user ? c->user : "null",
                        (long)c->number, (long)c->number_new, (long)c->number_marked, (long)c->error,
                        c->uid ? c->uid : "null", c->text ? c->text : "null");
    for (const maild_overview *m = c->overview; m && used > 0 && (size_t)used < size; m = m->next)
        used += snprintf(out + used, size - (size_t)used, " [%s %s %s %lld %ld %ld]", m->uid, m->from, m->subject,
                         (long long)m->date_sec, (long)m->state, (long)m->attach);
}

static void reply_case(const void *argument) {
    const struct ReplyCase *c = argument;
    size_t length = strlen(c->reply);
    char *reply = malloc(length + 1);
    if (!reply) {
        fail("memory for the reply", "none");
        return;
    }
    memcpy(reply, c->reply, length + 1);
    maild_polled_acc_content content;
    int result = c->body ? maild_parse_body(reply, &content) : maild_parse_overview(reply, &content);
    char got[1024];
    describe(&content, result, got, sizeof got);
    maild_free_polled_acc_content(&content);
    check_text(c->expected, got);
    check(memcmp(reply, c->reply, length + 1) == 0, "the reply restored", "a changed text");
    free(reply);
}

static void open_choices(const void *unused) {
    (void)unused;
    report_open_choices();
}

struct Property {
    const char *name;
    void (*body)(const void *);
};

static const struct Property kProperties[] = {
    {"stringlist_split gives the pieces in order", split_in_order},
    {"stringlist_split leaves the text unchanged", split_leaves_text},
    {"stringlist_split gives each piece as a copy of its own", split_copies},
    {"stringlist_split gives writable pieces of every length, whole", split_lengths},
    {"stringlist_append_string succeeds with 0 or more", append_succeeds},
    {"stringlist_append_string makes the first node of an empty head", append_to_empty},
    {"stringlist_append_string appends at the end, also when given the last link", append_at_end},
    {"stringlist_append_string appends a copy of its own", append_copies},
    {"stringlist_append_string appends writable copies of every length, whole", append_lengths},
    {"stringlist_free empties the head", free_empties_head},
    {"stringlist_free accepts an empty head", free_accepts_empty},
    {"slab_dmalloc gives writable blocks of the size asked for", dmalloc_sizes},
    {"slab_dmalloc gives blocks aligned for any object", dmalloc_alignment},
    {"slab_dstrdup gives a writable copy of its own of texts of every length", dstrdup_copies},
    {"slab_dstrndup copies exactly n bytes and a terminator", dstrndup_copies},
    {"slab_cbcontext_free releases the blocks of all three allocators", release_all_three},
    {"slab_cbcontext_free makes released memory usable again", release_reuses},
};

int main(void) {
    /* A pid file naming this process must be read as running, whatever the
     * caller did with child termination. */
    signal(SIGCHLD, SIG_DFL);
    setvbuf(stdout, NULL, _IOLBF, 0);
    judge("stringlist_split takes adjacent separators and an empty text", open_choices, NULL);
    for (size_t i = 0; i < COUNT(kProperties); ++i)
        judge(kProperties[i].name, kProperties[i].body, NULL);
    for (size_t i = 0; i < COUNT(kPidCases); ++i)
        judge(kPidCases[i].property, pid_file_case, &kPidCases[i]);
    for (size_t i = 0; i < COUNT(kReplies); ++i) {
        char property[160];
        snprintf(property, sizeof property, "the %s gives its record and is restored", kReplies[i].name);
        judge(property, reply_case, &kReplies[i]);
    }
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 && fflush(stdout) == 0 ? 0 : 1;
}
