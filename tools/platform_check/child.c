/* SPDX-License-Identifier: MIT */
/* Inside a property's child: the evidence it gathers, what it reports to
 * the parent through a pipe, and its exit status. */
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

static void report(const char *text) {
    size_t length = strlen(text);
    if (write(report_fd, text, length) != (ssize_t)length)
        return; /* the parent counts what it can read */
}

void begin_property(const struct Property *property, int fd) {
    judged = property;
    report_fd = fd;
}

void fail_meaning(const char *meaning, const char *expected, const char *got) {
    pthread_mutex_lock(&lock);
    ++evidence;
    if (evidence == 1) {
        printf("FAILED: %s: expected %s, got %s\n", judged->name, expected, got);
        printf("  meaning: %s\n", meaning && !own_meaning_only ? meaning : judged->meaning);
        report("F");
    } else if (evidence <= kShownEvidence) {
        printf("  also: expected %s, got %s\n", expected, got);
    }
    fflush(stdout);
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
    snprintf(line, sizeof line, "L%zu\n", bytes);
    report(line);
}

int end_property(void) {
    if (evidence > kShownEvidence)
        printf("  and %d more like it\n", evidence - kShownEvidence);
    if (evidence > 0) {
        fflush(stdout);
        return kBroken;
    }
    if (memory_short) {
        char line[48];
        printf("not judged: %s: memory exhausted at %zu bytes\n", judged->name, exhausted_at);
        snprintf(line, sizeof line, "M%zu\n", exhausted_at);
        report(line);
        fflush(stdout);
        return kNotJudged;
    }
    fflush(stdout);
    return kHolds;
}
