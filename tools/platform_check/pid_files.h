/* SPDX-License-Identifier: MIT */
/* Pid files in the check's own folder. */
#ifndef PLATFORM_CHECK_PID_FILES_H
#define PLATFORM_CHECK_PID_FILES_H

#include "check.h"

#include <stddef.h>
#include <stdint.h>

/* A pid file in the check's folder holding `content`; its path in `path`. */
int write_pid_file(char (*path)[320], const char *content);
/* Files naming this process and one that has ended, for the threads. */
struct PidFiles {
    char running[320], ended[320];
};
int make_pid_files(struct PidFiles *files);
void remove_pid_files(struct PidFiles *files);

#endif
