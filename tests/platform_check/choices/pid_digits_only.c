/* SPDX-License-Identifier: MIT */
/* A strict pid-file reader: digits, and at most one newline after them. */
#include "firmware_utils.h"
#include "fwutils_parts.h"

#include <stdio.h>
#include <stdlib.h>

int pidfile_read(const char *path) {
    FILE *file = fopen(path, "r");
    if (!file)
        return 0;
    char text[32] = "";
    const size_t got = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    size_t digits = 0;
    while (digits < got && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0 || !(digits == got || (digits + 1 == got && text[digits] == '\n')))
        return 0;
    return fwutils_pid_judged(strtoll(text, NULL, 10));
}
