/* SPDX-License-Identifier: MIT */
/* Inside a property's child: the evidence it gathers, its notes, what it reports and its end. */
#ifndef PLATFORM_CHECK_CHILD_H
#define PLATFORM_CHECK_CHILD_H

#include "check.h"

#include <stddef.h>
#include <stdint.h>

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
void begin_property(const struct Property *property, const struct Options *options, int report_fd);
int end_property(void);
enum { kHolds = 0, kBroken = 10, kNotJudged = 11 };

#endif
