/* SPDX-License-Identifier: MIT */
/* Inside a property's child: the evidence it gathers, what it reports to
 * the parent through a pipe (its lines, which the parent prints, and its
 * findings), and its exit status. */
#define _POSIX_C_SOURCE 200809L

#include "check.h"
#include "child.h"
#include "runner.h"
#include "watch.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

enum { kShownEvidence = 4 }; /* the FAILED line and three indented ones */

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static const struct Property *judged;
static int report_fd = -1;
static int evidence;
static int memory_short;
static size_t exhausted_at;
static int own_meaning_only;
static const char *unjudged_because; /* not judged for a reason other than memory */

void keep_property_meaning(void) { own_meaning_only = 1; }

/* What the child says goes to the parent, which prints it: one process
 * prints a property's FAILED line, so a crash in another thread cannot add
 * a second. Records end with a NUL; they stay within one page, the least a
 * pipe holds, so the child never waits on the parent, which reads them
 * once the child has ended. */
static size_t reported;

/* The end of the budget, kept for the record of a crash. */
enum { kCrashRoom = 400 };

/* One record: its kind, then the text of `format`, cut short (and said so)
 * where the budget ends. Its callers hold the lock, or run alone. */
static void report_record(char kind, const char *format, ...) {
    static char record[kReportBudget]; /* off the stack */
    if (reported + kCrashRoom >= kReportBudget)
        return;
    const size_t room = kReportBudget - kCrashRoom - reported;
    if (room < 8)
        return;
    va_list arguments;
    va_start(arguments, format);
    const int length = vsnprintf(record + 1, room - 1, format, arguments);
    va_end(arguments);
    if (length < 0)
        return;
    record[0] = kind;
    size_t size = 1 + (size_t)length;
    if (size >= room) {
        size = room - 1;
        memcpy(record + size - 4, "...\n", 4);
    }
    record[size++] = '\0';
    if (write(report_fd, record, size) == (ssize_t)size)
        reported += size; /* else the parent counts what it can read */
}

/* Appends `text` at *at within `end`. */
static void put(char **at, const char *end, const char *text) {
    while (*text && *at < end)
        *(*at)++ = *text++;
}

/* From a signal handler: no formatting, no lock, a buffer of its own. */
void report_crash(const char *call, const char *after, const char *place, const char *meaning) {
    static char record[kCrashRoom];
    if (own_meaning_only)
        meaning = judged->meaning; /* a race says nothing of where it lands */
    char *at = record;
    const char *end = record + sizeof record - 1;
    put(&at, end, "C");
    if (call) {
        put(&at, end, "in ");
        put(&at, end, call);
    }
    if (after) {
        put(&at, end, call ? ", after " : "after ");
        put(&at, end, after);
    }
    if (place) {
        put(&at, end, call || after ? ", " : "");
        put(&at, end, place);
    }
    *at++ = '\0';
    if (meaning && at < end) {
        put(&at, end, "K");
        put(&at, end, meaning);
        *at++ = '\0';
    }
    if (write(report_fd, record, (size_t)(at - record)) < 0)
        return; /* the parent names the signal all the same */
}

static const struct Options *given_options;

const struct Options *run_options(void) { return given_options; }

void begin_property(const struct Property *property, const struct Options *options, int fd) {
    judged = property;
    given_options = options;
    report_fd = fd;
}

/* `text` with its control bytes escaped as the command escapes them in
 * its output (\t, \n, \r, \u00XX), so that evidence stays on its line. */
static const char *one_line(char *out, size_t size, const char *text) {
    size_t used = 0;
    for (; *text && used + 7 < size; ++text) {
        const unsigned char byte = (unsigned char)*text;
        const char *named = byte == '\t' ? "\\t" : byte == '\n' ? "\\n" : byte == '\r' ? "\\r" : NULL;
        if (byte >= 0x20 && byte != 0x7f)
            out[used++] = (char)byte;
        else if (named)
            used += (size_t)snprintf(out + used, size - used, "%s", named);
        else
            used += (size_t)snprintf(out + used, size - used, "\\u%04x", byte);
    }
    out[used] = '\0';
    return out;
}

void fail_meaning(const char *meaning, const char *expected, const char *got) {
    static char wanted[1024], came[1024]; /* off the stack; under the lock */
    pthread_mutex_lock(&lock);
    ++evidence;
    one_line(wanted, sizeof wanted, expected);
    one_line(came, sizeof came, got);
    if (evidence == 1)
        report_record('F', "FAILED: %s: %s: expected %s, got %s\n  meaning: %s\n", judged->key, judged->name, wanted,
                      came, meaning && !own_meaning_only ? meaning : judged->meaning);
    else if (evidence <= kShownEvidence)
        report_record('P', "  also: expected %s, got %s\n", wanted, came);
    pthread_mutex_unlock(&lock);
}

void evidence_line(const char *format, ...) {
    static char line[512], escaped[1024]; /* off the stack; under the lock */
    va_list arguments;
    va_start(arguments, format);
    pthread_mutex_lock(&lock);
    if (evidence > 0 && evidence <= kShownEvidence) {
        vsnprintf(line, sizeof line, format, arguments);
        const size_t length = strlen(line);
        const int ends_line = length && line[length - 1] == '\n';
        if (ends_line)
            line[length - 1] = '\0';
        report_record('P', "%s%s", one_line(escaped, sizeof escaped, line), ends_line ? "\n" : "");
    }
    pthread_mutex_unlock(&lock);
    va_end(arguments);
}

void fail(const char *expected, const char *got) { fail_meaning(NULL, expected, got); }

void check(int ok, const char *expected, const char *got) {
    if (!ok)
        fail(expected, got);
}

void exhausted(size_t bytes) {
    pthread_mutex_lock(&lock);
    if (!memory_short || bytes < exhausted_at)
        exhausted_at = bytes;
    memory_short = 1;
    pthread_mutex_unlock(&lock);
}

void cannot_judge(const char *because) {
    pthread_mutex_lock(&lock);
    unjudged_because = because;
    pthread_mutex_unlock(&lock);
}

int going(void) {
    __atomic_add_fetch(&progress->calls, 1, __ATOMIC_RELAXED);
    pthread_mutex_lock(&lock);
    const int on = evidence == 0 && !memory_short && !unjudged_because;
    pthread_mutex_unlock(&lock);
    return on;
}

void note(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    pthread_mutex_lock(&lock);
    printf("%snote: ", run_options()->tap ? "# " : "");
    vprintf(format, arguments);
    printf("\n");
    fflush(stdout);
    pthread_mutex_unlock(&lock);
    va_end(arguments);
}

void report_longest(size_t bytes) { report_record('L', "%zu", bytes); }

void report_call_time(unsigned long nanoseconds) { report_record('T', "%lu", nanoseconds); }

static size_t nulls_given, nulls_asked;
static const char *null_call;

void null_with_memory_at_hand(const char *call) {
    pthread_mutex_lock(&lock);
    ++nulls_given;
    null_call = call;
    pthread_mutex_unlock(&lock);
}

void note_of_property(const char *text) { note("%s: %s", judged->key, text); }

const char *judged_key(void) { return judged->key; }

void asked(void) { __atomic_add_fetch(&nulls_asked, 1, __ATOMIC_RELAXED); }

/* The child's peak resident set in KiB, or 0 when it cannot be read. */
static unsigned long peak_kib(void) {
    FILE *file = fopen("/proc/self/status", "r");
    char line[128];
    unsigned long kib = 0;
    while (file && fgets(line, sizeof line, file))
        if (sscanf(line, "VmHWM: %lu", &kib) == 1)
            break;
    if (file)
        fclose(file);
    return kib;
}

int end_property(void) {
    report_record('H', "%lu", peak_kib());
    if (nulls_given)
        note("%s: %s gave null for %zu of %zu texts, asked again each time, with memory at hand: legal, and those "
             "replies do not parse",
             judged->key, null_call, nulls_given, nulls_asked);
    if (evidence > kShownEvidence)
        report_record('P', "  and %d more like it\n", evidence - kShownEvidence);
    if (evidence > 0)
        return kBroken;
    if (unjudged_because) {
        report_record('S', "%s", unjudged_because);
        return kNotJudged;
    }
    if (memory_short) {
        report_record('S', "memory exhausted at %zu bytes", exhausted_at);
        report_record('M', "%zu", exhausted_at);
        return kNotJudged;
    }
    fflush(stdout);
    return kHolds;
}
