/* SPDX-License-Identifier: MIT */
/* pidfile_read on pid files as firmwares write them, in the check's own
 * folder, which the parent removes with whatever a child left in it. */
#define _XOPEN_SOURCE 700 /* POSIX 2008 with mkstemp, which uClibc-ng declares for X/Open only */

#include "check.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

/* Writes small pid files and judges pidfile_read by the sign of its answer alone. Each row of
   kPidProperties hands one entry of kPidCases to pid_file_case, which picks a pid for the entry's
   process, prints it through the entry's format, writes the file here, has it read and unlinks it.
   make_pid_files uses the same writer for a pair of files, one naming this process and one an
   ended child, and remove_pid_files takes that pair away. The writer has already reported the
   failure when it returns 0, so callers just stop. */
int write_pid_file(char (*path)[320], const char *content) {
    snprintf(*path, sizeof *path, "%s/pid-XXXXXX", options.pid_folder);
    const int fd = mkstemp(*path);
    if (fd < 0) {
        fail("a pid file in the check's folder", "none");
        return 0;
    }
    const size_t length = strlen(content);
    const int written = write(fd, content, length) == (ssize_t)length;
    close(fd);
    if (!written)
        fail("a pid file in the check's folder", "a failed write");
    return written;
}

/* A pid that names no process: a child that has ended and been collected. */
static long long ended_pid(void) {
    const pid_t child = fork();
    /* The child leaves through _exit, as exit would flush a second copy of whatever output the
       parent still had buffered. */
    if (child == 0)
        _exit(0);
    if (child < 0)
        return -1;
    /* Until it is collected, an ended child is a zombie that keeps its pid, and a lookup such as
       kill with signal 0 would still find it. */
    waitpid(child, NULL, 0);
    return (long long)child;
}

/* The kernel's largest pid and one; no process has that one. */
static long long past_pid_max(void) {
    long long most = 4194304; /* the largest the kernel allows */
    FILE *file = fopen("/proc/sys/kernel/pid_max", "r");
    if (file) {
        if (fscanf(file, "%lld", &most) != 1)
            most = 4194304;
        fclose(file);
    }
    /* With a pid_max of 32768 this gives 32769. The number still fits an int, so this case turns
       on the process lookup, where kPastInt turns on the number's range. */
    return most + 1;
}

int make_pid_files(struct PidFiles *files) {
    char running[32], ended[32];
    /* Both paths are emptied first because a failed first write skips the second. remove_pid_files
       then passes over the empty path, so it can be called whatever this returns. */
    files->running[0] = files->ended[0] = '\0';
    snprintf(running, sizeof running, "%ld\n", (long)getpid());
    snprintf(ended, sizeof ended, "%lld\n", ended_pid());
    return write_pid_file(&files->running, running) && write_pid_file(&files->ended, ended);
}

void remove_pid_files(struct PidFiles *files) {
    if (files->running[0])
        unlink(files->running);
    if (files->ended[0])
        unlink(files->ended);
}

enum Process { kNoProcess, kRunning, kEnded, kMissingFile, kPastInt, kPastPidMax };
/* kEither cannot fail: the answer is only noted. */
enum Answer { kPositive, kNotPositive, kEither };

struct PidCase {
    /* A format without %lld is fine, since printf ignores arguments left over. */
    const char *format; /* with %lld for the pid of `process` */
    enum Process process;
    enum Answer answer;
};

static void pid_file_case(const void *argument) {
    const struct PidCase *c = argument;
    long long pid = 0;
    switch (c->process) {
    case kRunning: pid = (long long)getpid(); break;
    case kEnded: pid = ended_pid(); break;
    /* For pid 1234 this is 4294968530, whose low 32 bits are 1234 again, so a reader that narrows
       the number finds a live process. */
    case kPastInt: pid = (1LL << 32) + (long long)getpid(); break; /* as an int, this process */
    case kPastPidMax: pid = past_pid_max(); break;
    default: break;
    }
    char path[320], content[64];
    snprintf(content, sizeof content, c->format, pid);
    if (!write_pid_file(&path, content))
        return;
    /* The file was created a moment ago under a unique name, so the path is well formed and
       nothing else is there. */
    if (c->process == kMissingFile)
        unlink(path);
    const int result = pidfile_read(path);
    unlink(path);
    char got[32];
    snprintf(got, sizeof got, "%d", result);
    if (c->answer == kEither)
        note("left to the platform: a pid file of \"%s\" naming this process reads as %s", "PID maild",
             result > 0 ? "running" : "not running");
    else
        check(c->answer == kPositive ? result > 0 : result <= 0, c->answer == kPositive ? "positive" : "0 or less",
              got);
}

/* The property table picks these entries by index, so a new one belongs at the end, or the indices
   after it must move too. */
static const struct PidCase kPidCases[] = {
    {"%lld\n", kRunning, kPositive},       {"%lld", kRunning, kPositive},
    {"%lld\r\n", kRunning, kPositive},     {"  %lld\n", kRunning, kPositive},
    {"%lld\n", kEnded, kNotPositive},      {"", kMissingFile, kNotPositive},
    {"", kNoProcess, kNotPositive},        {"maild\n", kNoProcess, kNotPositive},
    {"0\n", kNoProcess, kNotPositive},     {"-1\n", kNoProcess, kNotPositive},
    {"%lld\n", kPastInt, kNotPositive},    {"%lld\n", kPastPidMax, kNotPositive},
    {"%lld maild\n", kEnded, kNotPositive}, {"%lld maild\n", kRunning, kEither},
};

/* A running process read as not running leads to the first of these two, the reverse to the
   second. */
static const char kSecondDaemon[] = "the library starts a second daemon beside the running one";
static const char kNoDaemon[] = "the library never starts the daemon";

const struct Property kPidProperties[] = {
    {"pidfile_read is positive for a pid file naming a running process", pid_file_case, &kPidCases[0], kSecondDaemon},
    {"pidfile_read is positive for a running process's pid without a final newline", pid_file_case, &kPidCases[1],
     kSecondDaemon},
    {"pidfile_read is positive for a running process's pid and CR LF", pid_file_case, &kPidCases[2], kSecondDaemon},
    {"pidfile_read is positive for a running process's pid after spaces", pid_file_case, &kPidCases[3],
     kSecondDaemon},
    {"pidfile_read is not positive for a pid file naming a process that does not run", pid_file_case, &kPidCases[4],
     kNoDaemon},
    {"pidfile_read is not positive for a missing pid file", pid_file_case, &kPidCases[5], kNoDaemon},
    {"pidfile_read is not positive for an empty pid file", pid_file_case, &kPidCases[6], kNoDaemon},
    {"pidfile_read is not positive for a pid file of garbage", pid_file_case, &kPidCases[7], kNoDaemon},
    {"pidfile_read is not positive for a pid file of \"0\"", pid_file_case, &kPidCases[8], kNoDaemon},
    {"pidfile_read is not positive for a pid file of \"-1\"", pid_file_case, &kPidCases[9], kNoDaemon},
    {"pidfile_read is not positive for a number past int that as an int is a running pid", pid_file_case,
     &kPidCases[10], kNoDaemon},
    {"pidfile_read is not positive for a pid past the kernel's pid_max", pid_file_case, &kPidCases[11], kNoDaemon},
    {"pidfile_read is not positive for an ended process's pid followed by text", pid_file_case, &kPidCases[12],
     kNoDaemon},
    {"pidfile_read takes a running process's pid followed by text", pid_file_case, &kPidCases[13], kSecondDaemon},
    {NULL, NULL, NULL, NULL},
};
