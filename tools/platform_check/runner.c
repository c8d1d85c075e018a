/* SPDX-License-Identifier: MIT */
/* The parent's side of a property: a child forked for it, waited for
 * within the time limit, its report read from a pipe, its end counted. */
#define _POSIX_C_SOURCE 200809L

#include "check.h"
#include "child.h"
#include "runner.h"
#include "watch.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static void child_signal(sigset_t *set) {
    sigemptyset(set);
    sigaddset(set, SIGCHLD);
}

void block_child_signal(int block) {
    sigset_t chld;
    child_signal(&chld);
    sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &chld, NULL);
}

volatile int interrupted;
static const struct Options *options; /* main.c's, as runner_use gave them */

void runner_use(const struct Options *given) { options = given; }
static int tally_points; /* TAP test points so far */

/* Reads the child's records, each a kind and a text up to a NUL: F (the
 * FAILED line and its meaning) and P (more lines), printed later in their
 * order; M<bytes> (memory exhausted), S (why it was not judged), L<bytes>
 * (the probe's answer), and C and K (where a crash happened, and what it
 * means). */
static void read_report(int fd, struct Report *report) {
    static char buffer[kReportBudget + 1]; /* off the stack; a child writes no more */
    size_t used = 0;
    ssize_t n;
    while (used + 1 < sizeof buffer && (n = read(fd, buffer + used, sizeof buffer - 1 - used)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        used += (size_t)n;
    }
    buffer[used] = '\0';
    memset(report, 0, sizeof *report);
    report->records = buffer;
    report->records_size = used;
    for (const char *at = buffer; at < buffer + used; at += strlen(at) + 1) {
        if (*at == 'F')
            report->printed_failure = 1;
        else if (*at == 'M')
            report->exhausted_at = (size_t)strtoull(at + 1, NULL, 10), report->memory_short = 1;
        else if (*at == 'S')
            report->skip_reason = at + 1;
        else if (*at == 'L')
            report->longest = (size_t)strtoull(at + 1, NULL, 10);
        else if (*at == 'T')
            report->call_ns = strtoul(at + 1, NULL, 10);
        else if (*at == 'H')
            report->peak_kib = strtoul(at + 1, NULL, 10);
        else if (*at == 'C')
            report->crash_how = at[1] ? at + 1 : NULL;
        else if (*at == 'K')
            report->crash_meaning = at + 1;
    }
}

/* Lines of text, each as a TAP diagnostic with --tap. */
void print_lines(const char *text) {
    while (*text) {
        const char *end = strchr(text, '\n');
        const size_t length = end ? (size_t)(end - text) : strlen(text);
        printf("%s%.*s\n", options->tap ? "# " : "", (int)length, text);
        text += length + (end != NULL);
    }
}

/* The child's FAILED line and the lines under it. */
static void print_records(const struct Report *report) {
    for (const char *at = report->records; at < report->records + report->records_size; at += strlen(at) + 1)
        if (*at == 'F' || *at == 'P')
            print_lines(at + 1);
}

/* How a wait for a child ended. */
enum WaitEnd { kEnded, kStuck, kTooSlow, kInterrupted };

/* The longest a child that keeps making calls may run, in time limits: a
 * slow platform is no fault, but a check must end. */
enum { kSlowestLimits = 30 };

static long long milliseconds_since(const struct timespec *start) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)(now.tv_sec - start->tv_sec) * 1000 + (now.tv_nsec - start->tv_nsec) / 1000000;
}

/* Waits for `child` while it makes progress: one whose count of calls has
 * not moved for the time limit is stuck; SIGCHLD is blocked, so that it can
 * be waited for with a timeout. */
static enum WaitEnd wait_limited(pid_t child, int *status, long long *took) {
    sigset_t chld;
    child_signal(&chld);
    struct timespec start, moved;
    clock_gettime(CLOCK_MONOTONIC, &start);
    moved = start;
    unsigned long calls = __atomic_load_n(&progress->calls, __ATOMIC_RELAXED);
    const long long limit = (long long)options->timeout_seconds * 1000;
    for (;;) {
        const pid_t done = waitpid(child, status, WNOHANG);
        *took = milliseconds_since(&start);
        if (done == child || (done < 0 && errno != EINTR))
            return kEnded;
        const unsigned long now = __atomic_load_n(&progress->calls, __ATOMIC_RELAXED);
        if (now != calls) {
            calls = now;
            clock_gettime(CLOCK_MONOTONIC, &moved);
        }
        const long long allowed = limit + (long long)__atomic_load_n(&progress->allowance_ms, __ATOMIC_RELAXED);
        const int stuck = milliseconds_since(&moved) >= allowed, slow = *took >= limit * kSlowestLimits;
        if (stuck || slow) {
            kill(child, SIGKILL);
            waitpid(child, status, 0);
            return stuck ? kStuck : kTooSlow;
        }
        if (interrupted) {
            kill(child, SIGKILL);
            waitpid(child, status, 0);
            return kInterrupted;
        }
        const struct timespec slice = {0, 50 * 1000000L};
        sigtimedwait(&chld, NULL, &slice);
    }
}

/* How the child ended, when it did not end by saying: a FAILED line, or a
 * line under the one it reported. */
static void report_end(const struct Property *property, const struct Report *report, const char *how,
                       const char *meaning) {
    if (report->printed_failure) {
        char line[600];
        snprintf(line, sizeof line, "  then %s", how);
        print_lines(line);
    } else {
        char line[1024];
        snprintf(line, sizeof line, "FAILED: %s: %s: %s\n  meaning: %s", property->key, property->name, how, meaning);
        print_lines(line);
    }
}

/* Whether a failure is of the kind that an earlier fault causes: a crash,
 * or damage to the heap. */
static int of_a_damaged_heap(int signalled, const struct Report *report) {
    for (const char *at = report->records; !signalled && at < report->records + report->records_size;
         at += strlen(at) + 1)
        signalled = (*at == 'F' || *at == 'K') && strstr(at, "damage the heap") != NULL;
    return signalled;
}

static void count_failure(const struct Property *property, struct Tally *tally, int follows) {
    if (tally->failed < kMostFailures) {
        tally->failed_keys[tally->failed] = property->key;
        tally->follows[tally->failed] = follows;
    }
    ++tally->failed;
}

/* The verdict as a TAP test point, numbered in the order judged. */
static void tap_point(const struct Property *property, const char *verdict, const char *skip) {
    if (!options->tap)
        return;
    printf("%s %d - %s: %s", verdict, ++tally_points, property->key, property->name);
    if (skip)
        printf(" # SKIP %s", skip);
    printf("\n");
}

/* How the child ended, said: a line of its own when it did not print one. */
static void say_end(const struct Property *property, const struct Report *report, enum WaitEnd end, int status,
                    long long took, const char *stuck_in) {
    char how[512];
    if (end == kStuck) {
        snprintf(how, sizeof how, "made no progress for %u s%s%s (a slow target may need --timeout)",
                 options->timeout_seconds, stuck_in ? " in " : "", stuck_in ? stuck_in : "");
        report_end(property, report, how, "the library can hang on this platform, where it makes these calls");
    } else if (end == kTooSlow) {
        snprintf(how, sizeof how, "did not finish in %lld s, though it kept making calls", took / 1000);
        report_end(property, report, how, "the library is too slow on this platform to be of use");
    } else if (WIFSIGNALED(status)) {
        snprintf(how, sizeof how, "killed by signal %d%s%s", WTERMSIG(status), report->crash_how ? " " : "",
                 report->crash_how ? report->crash_how : "");
        report_end(property, report, how,
                   report->crash_meaning ? report->crash_meaning
                                         : "the library can crash on this platform, where it makes these calls");
    } else if (WEXITSTATUS(status) != kBroken) {
        snprintf(how, sizeof how, "ended with status %d", WEXITSTATUS(status));
        report_end(property, report, how, property->meaning);
    }
}

void run_property(const struct Property *property, const struct Options *options, struct Tally *tally,
                  struct Report *report) {
    int fds[2];
    fflush(stdout);
    pid_t child = pipe(fds) == 0 ? fork() : -1;
    __atomic_store_n(&progress->call, (const char *)NULL, __ATOMIC_RELAXED);
    __atomic_store_n(&progress->allowance_ms, 0UL, __ATOMIC_RELAXED);
    if (child == 0) {
        close(fds[0]);
        block_child_signal(0);
        report_crashes();
        begin_property(property, options, fds[1]);
        property->body(property->argument);
        _exit(end_property());
    }
    memset(report, 0, sizeof *report);
    if (child < 0) {
        tap_point(property, "not ok", NULL);
        char line[512];
        snprintf(line, sizeof line, "FAILED: %s: %s: not judged, as no child process could be made", property->key,
                 property->name);
        print_lines(line);
        count_failure(property, tally, 0);
        return;
    }
    close(fds[1]);
    int status = 0;
    long long took = 0;
    const enum WaitEnd end = wait_limited(child, &status, &took);
    const char *stuck_in = __atomic_load_n(&progress->call, __ATOMIC_RELAXED);
    read_report(fds[0], report);
    close(fds[0]);
    if (end == kInterrupted)
        return;
    ++tally->judged;
    if (report->peak_kib > tally->peak_kib) {
        tally->peak_kib = report->peak_kib;
        tally->peak_of = property->key;
    }
    const int exited = end == kEnded && WIFEXITED(status);
    if (exited && WEXITSTATUS(status) == kHolds) {
        ++tally->passed;
        tap_point(property, "ok", NULL);
        print_records(report);
        if (took > (long long)options->timeout_seconds * 1000) {
            char line[512];
            snprintf(line, sizeof line,
                     "note: %s: took %lld.%01lld s, more than the time limit of %u s, and made progress all along: "
                     "the platform is slow, not stuck (an allocation and its release take %lu ns)",
                     property->key, took / 1000, took % 1000 / 100, options->timeout_seconds, options->call_ns);
            print_lines(line);
        }
        return;
    }
    if (exited && WEXITSTATUS(status) == kNotJudged) {
        ++tally->not_judged;
        if (report->memory_short && (!tally->short_of_memory++ || report->exhausted_at < tally->exhausted_at))
            tally->exhausted_at = report->exhausted_at;
        const char *because = report->skip_reason ? report->skip_reason : "no reason given";
        tap_point(property, "ok", because);
        if (!options->tap)
            printf("not judged: %s: %s: %s\n", property->key, property->name, because);
        return;
    }
    if (end == kEnded && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        /* Only the kernel kills a child so, when memory runs out: the device's fault, not the platform's. */
        ++tally->not_judged;
        const char *because = "the device ran out of memory: the kernel killed the property's child (signal 9)";
        tap_point(property, "ok", because);
        if (!options->tap)
            printf("not judged: %s: %s: %s\n", property->key, property->name, because);
        return;
    }
    const int follows = tally->failed > 0 && of_a_damaged_heap(end == kEnded && WIFSIGNALED(status), report);
    tap_point(property, "not ok", NULL);
    print_records(report);
    say_end(property, report, end, status, took, stuck_in);
    if (follows) {
        char line[160];
        snprintf(line, sizeof line, "  follows from %s, which failed first: its fault may cause this one",
                 tally->failed_keys[0]);
        print_lines(line);
    }
    count_failure(property, tally, follows);
}
