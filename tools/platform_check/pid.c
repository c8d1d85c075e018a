/* SPDX-License-Identifier: MIT */
/* pidfile_read on pid files as firmwares write them, in the check's own
 * folder, which the parent removes with whatever a child left in it. */
#define _XOPEN_SOURCE 700 /* POSIX 2008 with mkstemp, which uClibc-ng declares for X/Open only */

#include "check.h"
#include "calls.h"
#include "child.h"
#include "pid_files.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

/* Writes `content` whole to `fd` (when it is one) and closes it; whether it
 * was written, or else the property is not judged: the disk is short, not
 * the platform. */
static int written_whole(int fd, const char *content) {
    const size_t length = strlen(content);
    const int written = fd >= 0 && write(fd, content, length) == (ssize_t)length;
    if (fd >= 0)
        close(fd);
    if (!written)
        cannot_judge("no pid file could be written in the check's folder (is $TMPDIR full?)");
    return written;
}

int write_pid_file(char (*path)[320], const char *content) {
    snprintf(*path, sizeof *path, "%s/pid-XXXXXX", run_options()->pid_folder);
    return written_whole(mkstemp(*path), content);
}

/* A pid file that another user can reach. */
static int write_pid_file_for_others(char (*path)[320], const char *content) {
    const char *folder = run_options()->other_user_folder;
    snprintf(*path, sizeof *path, "%s/pid-XXXXXX", folder[0] ? folder : run_options()->pid_folder);
    return written_whole(mkstemp(*path), content) && chmod(*path, 0644) == 0;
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
/* kAsDecimal: what a reading of the file's digits as decimal gives, which
 * is how a daemon writes its pid; kEither: a choice, noted. */
enum Answer { kPositive, kNotPositive, kAsDecimal, kEither };

struct PidCase {
    const char *format; /* with %lld, %llo or %llx for the pid of `process` */
    enum Process process;
    enum Answer answer;
    const char *shown; /* the content as a note shows it, for kEither */
};

/* Whether the leading decimal digits of `content` name a running process. */
static int decimal_names_running(const char *content) {
    const long long pid = strtoll(content, NULL, 10);
    return pid > 0 && pid <= 0x7fffffffLL && (kill((pid_t)pid, 0) == 0 || errno == EPERM);
}

static void pid_file_case(const void *argument) {
    const struct PidCase *c = argument;
    long long pid = 0;
    switch (c->process) {
    case kRunning: pid = (long long)getpid(); break;
    case kEnded: pid = ended_pid(); break;
    case kPastInt: pid = (1LL << 32) + (long long)getpid(); break; /* as an int, this process */
    case kPastPidMax: pid = past_pid_max(); break;
    default: break;
    }
    char path[320], content[64];
    snprintf(content, sizeof content, c->format, pid);
    if (!write_pid_file(&path, content))
        return;
    if (c->process == kMissingFile)
        unlink(path);
    const int result = call_read_pid(path);
    unlink(path);
    char got[32];
    snprintf(got, sizeof got, "%d", result);
    if (c->answer == kEither) {
        note("left to the platform: a pid file of \"%s\" naming this process reads as %s", c->shown,
             result > 0 ? "running" : "not running");
        return;
    }
    const int positive = c->answer == kPositive || (c->answer == kAsDecimal && decimal_names_running(content));
    check(positive ? result > 0 : result <= 0, positive ? "positive" : "0 or less", got);
}

/* Open descriptors among the first `most`. */
static int open_descriptors(int most) {
    int open = 0;
    for (int fd = 0; fd < most; ++fd)
        open += fcntl(fd, F_GETFD) != -1;
    return open;
}

enum { kPidReads = 10000, kDescriptorsLooked = 4096 };

/* Thousands of reads leave no descriptor open, whatever the limit: a
 * reader that keeps one each time is seen by its count, not only once
 * the limit stops it. */
static void pid_reads_close(const void *unused) {
    (void)unused;
    char path[320], content[32];
    snprintf(content, sizeof content, "%ld\n", (long)getpid());
    if (!write_pid_file(&path, content))
        return;
    const int before = open_descriptors(kDescriptorsLooked);
    int running = 0;
    for (int i = 0; i < kPidReads; ++i)
        running += call_read_pid(path) > 0;
    const int after = open_descriptors(kDescriptorsLooked);
    unlink(path);
    char got[96];
    snprintf(got, sizeof got, "%d more open after %d reads", after - before, kPidReads);
    check(after <= before, "no descriptor left open", got);
    snprintf(got, sizeof got, "%d of %d reads positive", running, kPidReads);
    check(running == kPidReads, "every read positive", got);
}

/* The file at `path` written again, to name `pid`. */
static int rewrite_pid_file(const char *path, long long pid) {
    char content[32];
    snprintf(content, sizeof content, "%lld\n", pid);
    return written_whole(open(path, O_WRONLY | O_TRUNC), content);
}

/* One path read as it names this process, then a process that has ended,
 * then one that runs, and again once that one has ended: an answer is never
 * older than the file and the process it names. */
static void pid_answers_fresh(const void *unused) {
    (void)unused;
    char path[320], content[32];
    snprintf(content, sizeof content, "%ld\n", (long)getpid());
    if (!write_pid_file(&path, content))
        return;
    check(call_read_pid(path) > 0, "positive for a file naming this process", "0 or less");
    if (going() && rewrite_pid_file(path, ended_pid()))
        check(call_read_pid(path) <= 0, "0 or less once the same file names an ended process", "positive, as before");
    const pid_t child = going() ? fork() : -1;
    if (child == 0) {
        for (;;)
            pause();
    }
    if (child > 0 && rewrite_pid_file(path, (long long)child)) {
        check(call_read_pid(path) > 0, "positive for a file naming a running child", "0 or less, as before");
        kill(child, SIGKILL);
        waitpid(child, NULL, 0);
        check(!going() || call_read_pid(path) <= 0, "0 or less once that child has ended", "positive, as before");
    } else if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, NULL, 0);
    }
    unlink(path);
}

/* The first process in /proc of another user than this one; 0 when there
 * is none, which the property then says. */
static pid_t other_users_process(void) {
    for (long pid = 1; pid < 100000; ++pid) {
        char path[48];
        struct stat status;
        snprintf(path, sizeof path, "/proc/%ld", pid);
        if (stat(path, &status) == 0 && status.st_uid != geteuid())
            return (pid_t)pid;
    }
    cannot_judge("no process of another user could be found in /proc");
    return 0;
}

/* A child of root takes the id of nobody, so that root's processes are another user's. */
static int become_nobody(void) {
    enum { kNobody = 65534 };
    if (setgid(kNobody) == 0 && setuid(kNobody) == 0)
        return 1;
    cannot_judge("the check runs as root and cannot take the id of another user");
    return 0;
}

/* A pid file naming a running process of another user, whose liveness a
 * reader may only see as EPERM: the daemon runs as root, its callers may
 * not. As root, the file names the check itself, read as nobody. */
static void pid_other_user(const void *unused) {
    (void)unused;
    const int as_root = geteuid() == 0;
    const pid_t other = as_root ? getppid() : other_users_process();
    char path[320], content[32], got[64];
    snprintf(content, sizeof content, "%ld\n", (long)other);
    if (!other || !write_pid_file_for_others(&path, content))
        return;
    if (as_root && !become_nobody())
        return;
    const int fd = open(path, O_RDONLY);
    if (fd < 0) {
        cannot_judge("another user cannot reach the check's folder: $TMPDIR is closed to others");
        return;
    }
    close(fd);
    const int result = call_read_pid(path);
    snprintf(got, sizeof got, "%d for process %ld of another user", result, (long)other);
    check(result > 0, "positive", got);
}

/* A pid file written long ago, naming this process: a file's age says
 * nothing of the process it names. */
static void pid_old_file(const void *unused) {
    (void)unused;
    char path[320], content[32];
    snprintf(content, sizeof content, "%ld\n", (long)getpid());
    if (!write_pid_file(&path, content))
        return;
    const struct timeval long_ago[2] = {{1000000000, 0}, {1000000000, 0}}; /* 2001-09-09 */
    if (utimes(path, long_ago) != 0) {
        cannot_judge("the time of a pid file could not be set");
        return;
    }
    char got[32];
    const int result = call_read_pid(path);
    snprintf(got, sizeof got, "%d", result);
    check(result > 0, "positive for a file of 2001 naming a running process", got);
    unlink(path);
}

/* A child that has ended but is not collected yet: a zombie, which kill
 * still reaches, does not run. */
static void pid_zombie(const void *unused) {
    (void)unused;
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    siginfo_t info;
    if (child < 0 || waitid(P_PID, (id_t)child, &info, WEXITED | WNOWAIT) != 0) {
        cannot_judge("no child process could be made and left uncollected");
        return;
    }
    char path[320], content[32], got[32];
    snprintf(content, sizeof content, "%ld\n", (long)child);
    if (write_pid_file(&path, content)) {
        const int result = call_read_pid(path);
        snprintf(got, sizeof got, "%d", result);
        check(result <= 0, "0 or less for a child that has ended and is not collected yet", got);
        unlink(path);
    }
    waitpid(child, NULL, 0);
}

static const char kSecondDaemon[] = "the library starts a second daemon beside the running one";
static const char kNoDaemon[] = "the library never starts the daemon";

/* A property of its own for each pid file: key, sentence, the file's
 * content (with %lld for the pid of `process`), the process, the answer
 * expected, and what the library does wrong on a platform that differs. */
#define PID_ROW(key, sentence, format, process, answer, meaning) \
    {key, sentence, pid_file_case, &(const struct PidCase){format, process, answer, NULL}, meaning}
/* A choice left to the platform: the content as its note shows it. */
#define PID_CHOICE(key, sentence, format, shown, meaning) \
    {key, sentence, pid_file_case, &(const struct PidCase){format, kRunning, kEither, shown}, meaning}

const struct Property kPidProperties[] = {
    PID_ROW("pid-running", "pidfile_read is positive for a pid file naming a running process", "%lld\n", kRunning,
            kPositive, kSecondDaemon),
    PID_ROW("pid-running-no-newline", "pidfile_read is positive for a running process's pid without a final newline",
            "%lld", kRunning, kPositive, kSecondDaemon),
    PID_CHOICE("pid-running-crlf", "pidfile_read takes a running process's pid and CR LF", "%lld\r\n", "PID\\r\\n",
               kSecondDaemon),
    PID_CHOICE("pid-running-spaces", "pidfile_read takes a running process's pid after spaces", "  %lld\n", "  PID",
               kSecondDaemon),
    PID_ROW("pid-ended", "pidfile_read is not positive for a pid file naming a process that does not run", "%lld\n",
            kEnded, kNotPositive, kNoDaemon),
    PID_ROW("pid-missing", "pidfile_read is not positive for a missing pid file", "", kMissingFile, kNotPositive,
            kNoDaemon),
    PID_ROW("pid-empty", "pidfile_read is not positive for an empty pid file", "", kNoProcess, kNotPositive,
            kNoDaemon),
    PID_ROW("pid-garbage", "pidfile_read is not positive for a pid file of garbage", "maild\n", kNoProcess,
            kNotPositive, kNoDaemon),
    PID_ROW("pid-zero", "pidfile_read is not positive for a pid file of \"0\"", "0\n", kNoProcess, kNotPositive,
            kNoDaemon),
    PID_ROW("pid-negative", "pidfile_read is not positive for a pid file of \"-1\"", "-1\n", kNoProcess,
            kNotPositive, kNoDaemon),
    PID_ROW("pid-past-int", "pidfile_read is not positive for a number past int that as an int is a running pid",
            "%lld\n", kPastInt, kNotPositive, kNoDaemon),
    PID_ROW("pid-past-pid-max", "pidfile_read is not positive for a pid past the kernel's pid_max", "%lld\n",
            kPastPidMax, kNotPositive, kNoDaemon),
    PID_ROW("pid-ended-text", "pidfile_read is not positive for an ended process's pid followed by text",
            "%lld maild\n", kEnded, kNotPositive, kNoDaemon),
    PID_CHOICE("pid-running-text", "pidfile_read takes a running process's pid followed by text", "%lld maild\n",
               "PID maild", kSecondDaemon),
    PID_ROW("pid-octal", "pidfile_read reads a pid written in octal as decimal digits, as a daemon writes it", "0%llo\n",
            kRunning, kAsDecimal, kNoDaemon),
    PID_ROW("pid-hex", "pidfile_read is not positive for a running process's pid written in hex", "0x%llx\n", kRunning,
            kNotPositive, kNoDaemon),
    {"pid-other-user", "pidfile_read is positive for a running process of another user", pid_other_user, NULL,
     kSecondDaemon},
    {"pid-old-file", "pidfile_read is positive for an old pid file naming a running process", pid_old_file, NULL,
     kSecondDaemon},
    {"pid-zombie", "pidfile_read is not positive for a process that has ended and is not collected yet", pid_zombie,
     NULL, "the library does not start the daemon again once it has ended"},
    {"pid-fresh", "pidfile_read answers for the file and the process as they are now", pid_answers_fresh, NULL,
     "the library takes a daemon that has ended for one that runs, or the other way round"},
    {"pid-reads-close", "pidfile_read leaves no descriptor open, read after read", pid_reads_close, NULL,
     "the library's daemon checks use up the firmware's descriptors, one a check"},
    {NULL, NULL, NULL, NULL, NULL},
};
