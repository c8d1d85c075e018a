/* SPDX-License-Identifier: MIT */
/* Which library was judged: the file that holds each platform function. */
#ifndef PLATFORM_NAME_H
#define PLATFORM_NAME_H

#include <stddef.h>

/* "the platform judged: FILE (all eight functions)", with the files of each
 * function when they differ, and a plain word when it is the stand-in. */
void describe_platform(char *out, size_t size);

#endif
