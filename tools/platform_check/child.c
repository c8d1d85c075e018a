/* SPDX-License-Identifier: MIT */
/* Inside a property's child: the evidence it gathers, what it reports to
 * the parent through a pipe (its lines, which the parent prints, and its
 * findings), and its exit status. */
#define _POSIX_C_SOURCE 200809L

#include "check.h"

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

void keep_property_meaning(void) { own_meaning_only = 1; }

/* What the child says goes to the parent, which prints it: one process
 * prints a property's FAILED line, so a crash in another thread cannot add
 * a second. Records end with a NUL; they stay within one page, the least a
 * pipe holds, so the child never waits on the parent, which reads them
 * once the child has ended. */
enum { kReportBudget = 4000 };
static size_t reported;

static void report_record(char kind, const char *text) {
    static char record[kReportBudget + 2]; /* off the stack; the callers hold the lock, or run alone */
    const size_t room = reported < kReportBudget ? kReportBudget - reported : 0;
    if (room < 8)
        return;
    const int length = snprintf(record, room, "%c%s", kind, text);
    size_t size = length < 0 ? 0 : (size_t)length < room ? (size_t)length : room - 1;
    if (size == room - 1 && size > 4)
        memcpy(record + size - 4, "...\n", 4); /* cut short: said so */
    record[size++] = '\0';
    if (write(report_fd, record, size) == (ssize_t)size)
        reported += size; /* else the parent counts what it can read */
}

static void report(const char *text) { report_record(*text, text + 1); }

void begin_property(const struct Property *property, int fd) {
    judged = property;
    report_fd = fd;
}

void fail_meaning(const char *meaning, const char *expected, const char *got) {
    static char line[kReportBudget];
    pthread_mutex_lock(&lock);
    ++evidence;
    if (evidence == 1) {
        snprintf(line, sizeof line, "FAILED: %s: expected %s, got %s\n  meaning: %s\n", judged->name, expected, got,
                 meaning && !own_meaning_only ? meaning : judged->meaning);
        report_record('F', line);
    } else if (evidence <= kShownEvidence) {
        snprintf(line, sizeof line, "  also: expected %s, got %s\n", expected, got);
        report_record('P', line);
    }
    pthread_mutex_unlock(&lock);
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

int going(void) {
    pthread_mutex_lock(&lock);
    const int on = evidence == 0 && !memory_short;
    pthread_mutex_unlock(&lock);
    return on;
}

void note(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    pthread_mutex_lock(&lock);
    printf("note: ");
    vprintf(format, arguments);
    printf("\n");
    fflush(stdout);
    pthread_mutex_unlock(&lock);
    va_end(arguments);
}

void report_longest(size_t bytes) {
    char line[48];
    snprintf(line, sizeof line, "L%zu", bytes);
    report(line);
}

int end_property(void) {
    char line[320];
    if (evidence > kShownEvidence) {
        snprintf(line, sizeof line, "  and %d more like it\n", evidence - kShownEvidence);
        report_record('P', line);
    }
    if (evidence > 0)
        return kBroken;
    if (memory_short) {
        snprintf(line, sizeof line, "not judged: %s: memory exhausted at %zu bytes\n", judged->name, exhausted_at);
        report_record('P', line);
        snprintf(line, sizeof line, "M%zu", exhausted_at);
        report(line);
        return kNotJudged;
    }
    fflush(stdout);
    return kHolds;
}
