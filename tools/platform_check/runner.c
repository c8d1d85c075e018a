/* SPDX-License-Identifier: MIT */
/* The parent's side of a property: a child forked for it, waited for
 * within the time limit, its report read from a pipe, its end counted. */
#define _POSIX_C_SOURCE 200809L

#include "check.h"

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

/* Reads the child's records, each a kind and a text up to a NUL: F (the
 * FAILED line and its meaning) and P (more lines), printed here in their
 * order; M<bytes> (memory exhausted) and L<bytes> (the probe's answer). */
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
    for (const char *at = buffer; at < buffer + used; at += strlen(at) + 1) {
        if (*at == 'F' || *at == 'P')
            fputs(at + 1, stdout);
        if (*at == 'F')
            report->printed_failure = 1;
        else if (*at == 'M')
            report->exhausted_at = (size_t)strtoull(at + 1, NULL, 10);
        else if (*at == 'L')
            report->longest = (size_t)strtoull(at + 1, NULL, 10);
    }
}

/* Waits for `child` until the time limit, then kills it; SIGCHLD is
 * blocked, so that it can be waited for with a timeout. */
static int wait_limited(pid_t child, int *status) {
    sigset_t chld;
    child_signal(&chld);
    struct timespec now, deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += (time_t)options.timeout_seconds;
    for (;;) {
        const pid_t done = waitpid(child, status, WNOHANG);
        if (done == child)
            return 1;
        if (done < 0 && errno != EINTR)
            return 1;
        clock_gettime(CLOCK_MONOTONIC, &now);
        struct timespec left = {deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
        if (left.tv_nsec < 0) {
            left.tv_nsec += 1000000000L;
            --left.tv_sec;
        }
        if (left.tv_sec < 0) {
            kill(child, SIGKILL);
            waitpid(child, status, 0);
            return 0;
        }
        sigtimedwait(&chld, NULL, &left);
    }
}

/* How the child ended, when it did not end by saying: a FAILED line, or a
 * line under the one it reported. */
static void report_end(const struct Property *property, const struct Report *report, const char *how,
                       const char *meaning) {
    if (report->printed_failure)
        printf("  then %s\n", how);
    else
        printf("FAILED: %s: %s\n  meaning: %s\n", property->name, how, meaning);
}

void run_property(const struct Property *property, struct Tally *tally, struct Report *report) {
    int fds[2];
    fflush(stdout);
    pid_t child = pipe(fds) == 0 ? fork() : -1;
    if (child == 0) {
        close(fds[0]);
        block_child_signal(0);
        begin_property(property, fds[1]);
        property->body(property->argument);
        _exit(end_property());
    }
    if (child < 0) {
        ++tally->failed;
        printf("FAILED: %s: not judged, as no child process could be made\n", property->name);
        return;
    }
    close(fds[1]);
    int status = 0;
    const int finished = wait_limited(child, &status);
    read_report(fds[0], report);
    close(fds[0]);
    char how[96];
    if (!finished) {
        snprintf(how, sizeof how, "did not finish in %u s (a slow target may need --timeout)",
                 options.timeout_seconds);
        report_end(property, report, how, "the library can hang on this platform, where it makes these calls");
    } else if (WIFSIGNALED(status)) {
        snprintf(how, sizeof how, "killed by signal %d", WTERMSIG(status));
        report_end(property, report, how, "the library can crash on this platform, where it makes these calls");
    } else if (WEXITSTATUS(status) == kHolds) {
        ++tally->passed;
        return;
    } else if (WEXITSTATUS(status) == kNotJudged) {
        if (!tally->not_judged++ || report->exhausted_at < tally->exhausted_at)
            tally->exhausted_at = report->exhausted_at;
        return;
    } else if (WEXITSTATUS(status) != kBroken) {
        snprintf(how, sizeof how, "ended with status %d", WEXITSTATUS(status));
        report_end(property, report, how, property->meaning);
    }
    ++tally->failed;
}
