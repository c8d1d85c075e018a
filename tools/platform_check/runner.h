/* SPDX-License-Identifier: MIT */
/* The parent's side of a property: its child run within the time limit, its report, the tally. */
#ifndef PLATFORM_CHECK_RUNNER_H
#define PLATFORM_CHECK_RUNNER_H

#include "check.h"

#include <stddef.h>
#include <stdint.h>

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
void run_property(const struct Property *property, const struct Options *options, struct Tally *tally,
                  struct Report *report);
/* The options the runner and its lines go by, from main.c, before the first property. */
void runner_use(const struct Options *options);
/* Lines of text on standard output, each as a TAP diagnostic with --tap. */
void print_lines(const char *text);
/* Set by SIGINT, SIGTERM or SIGHUP: the child under way is stopped and the check ends. */
extern volatile int interrupted;
/* Blocks SIGCHLD, so that a child can be waited for with a time limit, or unblocks it in the child. */
void block_child_signal(int block);

#endif
