/* SPDX-License-Identifier: MIT */
/* The platform check's shared parts, each under the name of the file that
 * holds it: the parent's runner, the child's side, the platform's calls,
 * the heap neighbours, the generated texts, the reference, the pid files
 * and the resident set; and the property tables of each family. */
#ifndef PLATFORM_CHECK_H
#define PLATFORM_CHECK_H

#include "calls.h"
#include "firmware_utils.h"

#include <stddef.h>
#include <stdint.h>

#define COUNT(array) (sizeof(array) / sizeof((array)[0]))

/* AddressSanitizer holds released blocks back from reuse for a while, and
 * reports memory that runs out as an error of its own: what the resident
 * set and memory run out on purpose show is not measured under it. */
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

extern const char kTag[];

/* What the caller chose; the children inherit it. */
struct Options {
    unsigned long long seed;
    unsigned timeout_seconds;
    size_t release_bound; /* bytes the resident set may grow by before it levels off */
    size_t longest_text;  /* the longest text the sweeps try: what the target could hand out */
    size_t longest_list;  /* the most pieces the long lists have: within --max-memory */
    size_t max_memory;    /* --max-memory, or 0 */
    size_t memory_budget; /* what a property may use: --max-memory, or what the system has to spare */
    unsigned long call_ns; /* what an allocation and its release take, as the probe measured it */
    char pid_folder[256]; /* private folder of the pid files, removed at the end */
    int list;             /* --list: name the properties instead of judging them */
    int tap;              /* --tap: TAP version 14 on standard output */
    const char *only[64]; /* --only: the keys to judge, or none for all */
    size_t only_count;
};
extern struct Options options;

struct Property {
    const char *key;  /* a short name of its own, which --list gives with the sentence */
    const char *name; /* the sentence that holds when the property does */
    void (*body)(const void *argument);
    const void *argument;
    const char *meaning; /* what the library does wrong when it fails */
};

/* The property tables of each family; the end is a null key. */
extern const struct Property kListProperties[];  /* lists.c */
extern const struct Property kCopyProperties[];  /* copies.c */
extern const struct Property kMemoryProperties[]; /* memory.c */
extern const struct Property kResidentProperties[]; /* memory.c */
extern const struct Property kFailureProperties[];  /* failures.c */
extern const struct Property kThreadProperties[]; /* threads.c */
extern const struct Property kPidProperties[];    /* pid.c */
extern const struct Property kReplyProperties[];  /* replies.c */

/* ---- the parent's runner (runner.c) ---- */

enum { kMostFailures = 128 };

struct Tally {
    int passed, failed, not_judged, short_of_memory, judged;
    size_t exhausted_at;     /* the least, when not_judged */
    unsigned long peak_kib;  /* the largest peak resident set of a child */
    const char *peak_of;     /* the key of its property */
    /* The keys that failed, in order; a failure that a crash or damage to
     * the heap shows after an earlier one follows from the first. */
    const char *failed_keys[kMostFailures];
    int follows[kMostFailures];
};

/* The bytes a child writes to its pipe at most: within one page, the least
 * a pipe holds, so that it never waits for the parent to read. */
enum { kReportBudget = 4000 };

/* What a child said through its pipe: a FAILED line (which this process
 * printed), memory exhausted at some bytes, or the probe's answer. */
struct Report {
    const char *records; /* the child's records, each ending with a NUL */
    size_t records_size;
    const char *skip_reason; /* why it was not judged */
    int printed_failure;
    size_t exhausted_at, longest;
    unsigned long call_ns; /* the probe's measure */
    int memory_short;      /* an M record came */
    unsigned long peak_kib; /* the child's peak resident set */
    const char *crash_how, *crash_meaning; /* within the report's buffer: where a crash happened, what it means */
};

/* Runs the property in a child process of its own, within the time limit,
 * and counts its verdict; a crash, a hang or an exit it does not expect is
 * a failure, named. SIGCHLD stays blocked in this process. */
void run_property(const struct Property *property, struct Tally *tally, struct Report *report);
/* Lines of text on standard output, each as a TAP diagnostic with --tap. */
void print_lines(const char *text);
/* Set by SIGINT, SIGTERM or SIGHUP: the child under way is stopped and the check ends. */
extern volatile int interrupted;
/* Blocks SIGCHLD, so that a child can be waited for with a time limit, or unblocks it in the child. */
void block_child_signal(int block);

/* ---- inside a property's child (child.c) ---- */

/* Evidence that the property does not hold: the first becomes the FAILED
 * line, followed by what it means for the library (`meaning`, or the
 * property's own when null); a few more are indented, the rest counted.
 * Safe from several threads. */
void fail(const char *expected, const char *got);
void fail_meaning(const char *meaning, const char *expected, const char *got);
void check(int ok, const char *expected, const char *got);
/* A line of evidence under the FAILED line, while few have been shown. */
void evidence_line(const char *format, ...);
/* The property's own meaning for every failure: a race says nothing of
 * the texts it spoils. */
void keep_property_meaning(void);
/* Memory stayed exhausted at `bytes`: the property is not judged. */
void exhausted(size_t bytes);
/* The machine, not the platform, keeps the property from being judged (a
 * full disk, say): not judged, `because` said. */
void cannot_judge(const char *because);
/* Whether the property goes on: it has neither been found broken nor run
 * out of memory. */
int going(void);
void note(const char *format, ...);
/* A crash's record, from the signal handler: the platform call under way,
 * the call that allocated before it, where it touched what it must not,
 * and what that means; each may be null. */
void report_crash(const char *call, const char *after, const char *place, const char *meaning);
/* A null that asking again did not mend, while memory was at hand: legal
 * (the contract's out of memory), counted and noted, not judged. */
void null_with_memory_at_hand(const char *call);
void asked(void);
/* A note that names the property it is of. */
void note_of_property(const char *text);
/* The key of the property this child judges. */
const char *judged_key(void);
/* The probe's answer: the longest text the target can hold. */
void report_longest(size_t bytes);
/* The probe's measure of the platform: an allocation and its release, in ns. */
void report_call_time(unsigned long nanoseconds);
/* A child's start and end: the property it judges, where it reports to
 * the parent; the end gives the child's exit status. */
void begin_property(const struct Property *property, int report_fd);
int end_property(void);
enum { kHolds = 0, kBroken = 10, kNotJudged = 11 };

/* ---- progress, crashes and guarded texts (watch.c) ---- */

/* Shared between the parent and its children: a count that every platform
 * call moves (a child that stops moving it is stuck, however slow it is),
 * and the call under way. */
struct Progress {
    unsigned long calls;
    const char *call;
    unsigned long allowance_ms; /* more time for the call under way, which makes that many allocations */
};
extern struct Progress *progress;
int make_progress_shared(void);
/* Around every platform call that the check makes. */
void entering(const char *call);
/* Before a call that makes `allocations` allocations (a split of many
 * pieces, its release): the time it may take without other progress grows
 * with the platform's measured speed. */
void expect_allocations(size_t allocations);
void leaving(void);
/* While the check writes over a block that `call` gave (null after): a
 * crash then is the block being short. */
void writing_block(const char *call);
/* In a child: a crash writes a record of where it happened before the child dies. */
void report_crashes(void);
/* A thread stack of `size` bytes above a page that cannot be touched, for
 * one thread at a time: a crash there is named as the stack overflowing;
 * and the alternate stack on which that thread's crash is reported. */
void *small_stack(size_t size);
void release_small_stack(void *stack);
void handle_crashes_on_this_thread(void);
/* The separators, from read-only memory, as the library gives them: "," and "\t". */
extern const char kSeparators[2][2];
/* A text of `length` bytes whose terminator is the last byte before a page
 * that cannot be touched; writable until sealed, read-only after. */
char *guarded_text(size_t length);
void seal_text(char *text, int sealed);
/* Whether `length` bytes from `text` lie in a sealed text: nothing can change them. */
int in_sealed_text(const char *text, size_t length);
void release_guarded(char *text);

/* ---- the heap neighbours (neighbours.c) ---- */

/* Blocks of the allocator placed around a copy, filled with patterns: a
 * byte written past the copy, or a release that writes into its
 * neighbour, changes them or trips their release. */
enum { kNeighbourSizes = 4, kNeighbours = 2 * kNeighbourSizes };
struct Neighbours {
    unsigned char *live[kNeighbours];
    size_t sizes[kNeighbours];
};
/* Made before the copy of a text that needs `size` bytes. */
void neighbours_before(struct Neighbours *n, size_t size);
/* Checks every pattern, naming the call they followed. */
void neighbours_check(struct Neighbours *n, const char *after_what);
/* Blocks near `size` and of a few sizes more, made and released: the
 * allocator trips over damage from the call before, which is then named. */
void exercise_heap(size_t size);
/* Releases them, in an order that `round` varies. */
void neighbours_release(struct Neighbours *n, unsigned round);

/* ---- generated texts (generator.c) ---- */

struct Random {
    uint64_t state, pool; /* pool: bytes of a draw not used yet */
    unsigned pooled;
};
void seed_random(struct Random *random, unsigned salt);
uint64_t next_random(struct Random *random);
/* Eight random bits; a draw serves eight of them, for 32-bit targets. */
unsigned next_byte(struct Random *random);

/* The lengths of a sweep: every one from 0 to kEveryLengthTo, then in each
 * octave both sides of its power of two and two lengths drawn from the
 * seed, up to options.longest_text; SIZE_MAX past the last. Texts up to
 * kSmallText come in every kind, up to kSparseUpTo in four (by turns),
 * longer ones in three. */
enum { kEveryLength = 64, kSmallText = 64, kEveryLengthTo = 4096, kSparseUpTo = 64 * 1024 };
size_t sweep_length(size_t index);

/* The kinds of generated text: every byte value in turn, separators rare,
 * dense, alone, at both ends, absent, awkward bytes (spaces, CR, LF,
 * backslash, high bytes) at the ends of the text and of its pieces, or
 * separators and awkward bytes at every edge: both ends, both sides of each
 * 4 KiB window and of each power of two. */
enum { kTextKinds = 8 };
/* Fills `length` bytes of `text` (1 to 255 each) and its terminator. */
void generate_text(char *text, size_t length, unsigned kind, char separator, struct Random *random);
/* The kind of the k-th text of `length` at `index` in a sweep: k for a
 * small text, else one of the kinds that make few pieces. */
unsigned kind_of(size_t length, size_t index, unsigned k);
/* A generated text of `length` bytes in a buffer of the check's own. */
char *new_text(size_t length, unsigned kind, char separator, struct Random *random);

/* What a sweep does with one of its texts: the first `length` bytes of
 * `text`, at `index` in the sweep, cut by `separator`; `context` is the
 * caller's. */
typedef void (*SweepStep)(char *text, size_t length, size_t index, char separator, const void *context);
/* Every text of the sweep up to `up_to` bytes, short ones in every kind,
 * read-only, its terminator against a page that cannot be touched; every
 * other one runs on for `extra` bytes, and with `tabs_too` half are cut at
 * tabs. */
void sweep_texts(unsigned salt, size_t up_to, size_t extra, int tabs_too, SweepStep step, const void *context);

/* ---- the reference (reference.c) ---- */

/* Holds a platform's split of `text` to the reference: every piece that
 * the separators cut, in order, whole; an empty piece between two
 * separators may be missing, and an empty text may give no list. Says how
 * it differs. */
int split_matches(const char *text, size_t length, char separator, const struct stringlist *list);
/* The property's operation again, on a plain text of `length` bytes: the
 * length of what it gave, or SIZE_MAX for none. A difference's meaning
 * follows from how the operation treats a plain text of the same length. */
typedef size_t (*Again)(const char *text, size_t length);
void judge_again_with(Again again);
/* Whether this thread is asking again, for a meaning: what it gets is then
 * measured, not judged. */
int judging_again(void);
/* Holds a copy to the `length` bytes of `expected`; says how it differs. */
int copy_matches(const char *what, const char *expected, size_t length, const char *copy);
/* Whether every byte of `length` can be written and read back; the bytes stay. */
int writable(char *text, size_t length);
/* Writes `bytes` of `length` for the message of a difference: printable
 * bytes as they are, others as \xHH, shortened. */
void quote_bytes(char *out, size_t size, const char *bytes, size_t length);

/* ---- pid files (pid.c) ---- */

/* A pid file in the check's folder holding `content`; its path in `path`. */
int write_pid_file(char (*path)[320], const char *content);
/* Files naming this process and one that has ended, for the threads. */
struct PidFiles {
    char running[320], ended[320];
};
int make_pid_files(struct PidFiles *files);
void remove_pid_files(struct PidFiles *files);

/* ---- the resident set (memory.c) ---- */

/* The resident set in bytes, or -1 when it cannot be read. */
long long resident_bytes(void);
/* Blocks of slab_dmalloc, slab_dstrdup and slab_dstrndup, released (a property of the copies). */
void release_all_three(const void *unused);
/* Not a property: reports the longest text the target can hold. */
void probe_longest(const void *unused);

/* Runs `round` until `churn` bytes (at least four times the bound) have
 * passed through it, and fails when the resident set grows by more than
 * options.release_bound over its level after the first rounds. */
void levels_off(const char *what, void (*round)(void *), void *argument, size_t round_bytes);

#endif
