// SPDX-License-Identifier: MIT
// Call counting of the plain benchmark platform (plain_platform.cpp).
#ifndef BENCH_PLAIN_PLATFORM_H
#define BENCH_PLAIN_PLATFORM_H

unsigned long plain_allocating_calls();
void plain_reset_calls();

#endif
