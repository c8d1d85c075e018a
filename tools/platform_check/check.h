/* SPDX-License-Identifier: MIT */
/* What every room of the platform check shares: the caller's options, what
 * a property is, and the property tables of each family. Each room's own
 * parts are in its header. */
#ifndef PLATFORM_CHECK_H
#define PLATFORM_CHECK_H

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
    char other_user_folder[256]; /* one in /tmp for a file another user reads, when needed; or empty */
    int list;             /* --list: name the properties instead of judging them */
    int tap;              /* --tap: TAP version 14 on standard output */
    const char *only[64]; /* --only: the keys to judge, or none for all */
    size_t only_count;
};
/* The options of this run, as the child judging a property was given them:
 * read-only; main.c owns them. */
const struct Options *run_options(void);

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

#endif
