/* SPDX-License-Identifier: MIT */
/* A slow heap: 10 us more per allocation. */
#define _POSIX_C_SOURCE 200809L /* clock_gettime in C99 */

#include "fwutils_parts.h"

#include <stdlib.h>
#include <time.h>

void *fwutils_allocate(size_t size) {
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    do /* busy, as a slow heap is: a sleep would take far longer than 10 us */
        clock_gettime(CLOCK_MONOTONIC, &now);
    while ((now.tv_sec - start.tv_sec) * 1000000000L + now.tv_nsec - start.tv_nsec < 10000);
    return malloc(size);
}
