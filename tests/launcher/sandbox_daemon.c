/* SPDX-License-Identifier: MIT */
/*
 * Stands in for the mail daemon in the launcher's sandbox test, installed
 * there as /sbin/maild. It records what it was started with into
 * /var/run/maild-PID.record, then writes its pid to /var/run/maild.pid and
 * sleeps until it is killed. Record lines:
 *   arg TEXT           each argument, argument zero first
 *   std FD TARGET MODE descriptors 0 to 2 (MODE r, w, rw; "closed -")
 *   fd FD TARGET       every other descriptor it holds
 *   ppid PID, sid SID, pid PID
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char record[16384];
static size_t used;

__attribute__((format(printf, 1, 2))) static void add(const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(record + used, sizeof record - used, format, args);
    va_end(args);
    if (n > 0 && (size_t)n < sizeof record - used)
        used += (size_t)n;
}

static const char *target_of(int fd, char *target, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, size - 1);
    target[n > 0 ? n : 0] = '\0';
    return n > 0 ? target : "?";
}

static void describe_standard(int fd) {
    char target[256];
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) {
        add("std %d closed -\n", fd);
        return;
    }
    int mode = flags & O_ACCMODE;
    add("std %d %s %s\n", fd, target_of(fd, target, sizeof target),
        mode == O_RDONLY ? "r" : mode == O_WRONLY ? "w" : "rw");
}

/* Every descriptor above 2, found before this program opens any itself. */
static void describe_others(void) {
    DIR *dir = opendir("/proc/self/fd");
    if (!dir) {
        add("fd unlistable\n");
        return;
    }
    struct dirent *entry;
    while ((entry = readdir(dir))) {
        int fd = atoi(entry->d_name);
        if (entry->d_name[0] == '.' || fd <= 2 || fd == dirfd(dir))
            continue;
        char target[256];
        add("fd %d %s\n", fd, target_of(fd, target, sizeof target));
    }
    closedir(dir);
}

/* Writes text to path through a temporary name, so a reader sees all or nothing. */
static int publish(const char *path, const char *text, size_t length) {
    char temporary[128];
    snprintf(temporary, sizeof temporary, "%s.partial", path);
    FILE *out = fopen(temporary, "w");
    if (!out)
        return -1;
    int failed = fwrite(text, 1, length, out) != length;
    failed |= fclose(out) != 0;
    return failed ? -1 : rename(temporary, path);
}

int main(int argc, char **argv) {
    for (int i = 0; i < argc; ++i)
        add("arg %s\n", argv[i]);
    for (int fd = 0; fd <= 2; ++fd)
        describe_standard(fd);
    describe_others();
    add("ppid %ld\nsid %ld\npid %ld\n", (long)getppid(), (long)getsid(0), (long)getpid());

    char path[128], pid[32];
    snprintf(path, sizeof path, "/var/run/maild-%ld.record", (long)getpid());
    int length = snprintf(pid, sizeof pid, "%ld\n", (long)getpid());
    if (publish(path, record, used) != 0 || publish("/var/run/maild.pid", pid, (size_t)length) != 0)
        return 1;
    for (;;)
        pause();
}
