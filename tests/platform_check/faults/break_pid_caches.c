/* SPDX-License-Identifier: MIT */
/* A pid-file reader that keeps its answers by path for a minute, to spare
 * the daemon's file its reads: neither a new file nor an ended process is seen. */
/*
 * fails: pid-fresh
 */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

enum { kCached = 8 };
static char paths[kCached][320];
static int answers[kCached];
static time_t when[kCached];
static unsigned next;

int pidfile_read(const char *path) {
    for (unsigned i = 0; i < kCached; ++i)
        if (strcmp(paths[i], path) == 0 && time(NULL) - when[i] < 60)
            return answers[i];
    const unsigned slot = next++ % kCached;
    snprintf(paths[slot], sizeof paths[slot], "%s", path);
    when[slot] = time(NULL);
    return answers[slot] = fwutils_pidfile_read(path);
}
