/* SPDX-License-Identifier: MIT */
/*
 * maildparse-platform-check: holds the firmware's debug allocator, string
 * lists and pid-file reader to what libmaildparse relies on, on generated
 * texts against a reference of the contract, from several threads, for
 * leaks and heap damage; then parses a built-in set of replies. Run it on
 * the target against the firmware's libraries.
 *
 * Each property is judged in a child process of its own, with a time
 * limit, so that a platform that crashes or hangs fails that property, by
 * name, and the check goes on (runner.c). This file reads the options and
 * runs the families of properties in turn.
 */
#define _POSIX_C_SOURCE 200809L

#include "check.h"
#include "resident.h"
#include "runner.h"
#include "watch.h"
#include "platform_name.h"
#include "size_text.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static struct Options options; /* this run's: the rooms get them read-only */

static const char kUsage[] =
    "usage: maildparse-platform-check [--seed N] [--timeout SECONDS] [--release-bound SIZE]\n"
    "                                 [--max-memory SIZE] [--tap] [--only KEY[,KEY...]] | --list\n"
    "  --seed N             generate the texts from seed N (printed by every run)\n"
    "  --timeout SECONDS    time limit of each property (default 10)\n"
    "  --release-bound SIZE how far the resident set may rise while the check waits\n"
    "                       for it to level off, in bytes or with K, M or G in\n"
    "                       either case, from 1 to 512M (default 32M)\n"
    "  --max-memory SIZE    keep each property's resident set near SIZE, for a small\n"
    "                       device: longer texts and lists are not judged; a size\n"
    "                       as for --release-bound, 4M at least (default: 32M, or\n"
    "                       half of what the system has available when less)\n"
    "  --tap                write TAP version 14: a test point for each property, its\n"
    "                       lines and notes as diagnostics\n"
    "  --only KEY[,KEY...]  judge only these properties (--list names their keys);\n"
    "                       may be given more than once\n"
    "  --list               name every property (a key, a tab, its sentence) and stop\n"
    "  --help, --version\n"
    "Exit status: 0 every property judged holds, 1 one fails, 2 usage or output error.\n";

enum { kLongestTried = (4 << 20) + 1, kDefaultTimeout = 10, kDefaultBound = 32 << 20 };

/* A property's resident set is about the check's own 2 MiB, and 4 bytes
 * for each byte of its longest text, or 144 for each piece of its longest
 * list (pieces, nodes, the allocator's headers and the check's table of
 * live blocks). Without --max-memory a run keeps within 32 MiB, and within
 * half of what the system has available. */
enum {
    kLongestList = 200000,
    kOwnBytes = 2 << 20,
    kBytesPerTextByte = 4,
    kBytesPerPiece = 144,
    kDefaultMemory = 32 << 20,
    kSmallestMemory = 4 << 20
};


/* A usage error: the problem and the usage on standard error; the exit status. */
static int usage_error(const char *message, const char *argument) {
    fprintf(stderr, "maildparse-platform-check: %s '%s'\n%s", message, argument, kUsage);
    return 2;
}

/* The option's value, after its '=' or in the next argument (*i moves past
 * it); NULL when `argument` is another option. *missing is set when it is
 * this option and no value follows. */
static const char *option_value(const char *argument, const char *name, int *i, int argc, char **argv,
                                int *missing) {
    const size_t length = strlen(name);
    if (strncmp(argument, name, length) != 0)
        return NULL;
    if (argument[length] == '=')
        return argument + length + 1;
    if (argument[length] != '\0')
        return NULL;
    if (*i + 1 >= argc) {
        *missing = 1;
        return argument;
    }
    return argv[++*i];
}

/* Flushes standard output: `status`, or 2 when what was written did not
 * reach its reader, which is said on standard error. */
static int finish_output(int status) {
    errno = 0;
    const int flushed = fflush(stdout);
    if (flushed == 0 && !ferror(stdout))
        return status;
    /* A line written earlier may have failed, its errno gone since. */
    fprintf(stderr, "maildparse-platform-check: cannot write to standard output%s%s\n", errno ? ": " : "",
            errno ? strerror(errno) : "");
    return 2;
}

/* Writes what --help or --version asks for; its exit status. */
static int print_and_finish(const char *text) {
    fputs(text, stdout);
    return finish_output(0);
}

enum { kRunTheCheck = -1 };

/* Each property judged, in turn: the allocator, the copies, the lists
 * (those that the others use first); then as memory runs out, the resident
 * set, the pid files, from several threads, and in the library's parses:
 * a fault is named at the first that shows it. */
static const struct Property *const kFamilies[] = {
    kMemoryProperties, kCopyProperties,   kListProperties,   kFailureProperties,
    kResidentProperties, kPidProperties, kThreadProperties, kReplyProperties};

static const struct Property *find_property(const char *key, size_t length) {
    for (size_t f = 0; f < COUNT(kFamilies); ++f)
        for (const struct Property *property = kFamilies[f]; property->key; ++property)
            if (strlen(property->key) == length && strncmp(property->key, key, length) == 0)
                return property;
    return NULL;
}

/* The edit distance of two short texts, for a suggestion. */
static size_t distance(const char *a, size_t a_length, const char *b) {
    enum { kLongest = 48 };
    size_t row[kLongest + 1];
    const size_t b_length = strlen(b);
    if (a_length > kLongest || b_length > kLongest)
        return (size_t)-1;
    for (size_t j = 0; j <= b_length; ++j)
        row[j] = j;
    for (size_t i = 1; i <= a_length; ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b_length; ++j) {
            const size_t above = row[j];
            const size_t replace = diagonal + (a[i - 1] != b[j - 1]);
            row[j] = replace < above + 1 ? replace : above + 1;
            if (row[j - 1] + 1 < row[j])
                row[j] = row[j - 1] + 1;
            diagonal = above;
        }
    }
    return row[b_length];
}

/* An unknown key, said with the nearest that is known. */
static int unknown_key(const char *key, size_t length) {
    const char *nearest = NULL;
    size_t best = 4; /* no suggestion farther than three edits */
    for (size_t f = 0; f < COUNT(kFamilies); ++f)
        for (const struct Property *property = kFamilies[f]; property->key; ++property) {
            const size_t d = distance(key, length, property->key);
            if (d < best) {
                best = d;
                nearest = property->key;
            }
        }
    fprintf(stderr, "maildparse-platform-check: --only names no property '%.*s'%s%s%s (--list names them all)\n",
            (int)length, key, nearest ? "; did you mean '" : "", nearest ? nearest : "", nearest ? "'?" : "");
    return 2;
}

/* The keys of --only, separated by commas; 0, or the status of a usage error. */
static int take_keys(const char *value) {
    if (!*value)
        return usage_error("--only takes keys of properties, not", value);
    for (const char *key = value; *key;) {
        const size_t length = strcspn(key, ",");
        if (length && !find_property(key, length))
            return unknown_key(key, length);
        if (length && options.only_count == COUNT(options.only))
            return usage_error("--only takes at most 64 keys, one more at", key);
        if (length)
            options.only[options.only_count++] = key;
        key += length + (key[length] == ',');
    }
    return 0;
}

/* Whether --only leaves the property in. */
static int chosen(const struct Property *property) {
    if (options.only_count == 0)
        return 1;
    const size_t length = strlen(property->key);
    for (size_t i = 0; i < options.only_count; ++i)
        if (strncmp(options.only[i], property->key, length) == 0 &&
            (options.only[i][length] == '\0' || options.only[i][length] == ','))
            return 1;
    return 0;
}

/* The value of one option that takes one into `options`; 0, or the status of a usage error. */
static int take_value(const char *name, const char *value) {
    char *end = NULL;
    if (strcmp(name, "--seed") == 0) {
        options.seed = strtoull(value, &end, 10);
        if (!*value || *end || *value == '-')
            return usage_error("--seed takes a whole number, not", value);
    } else if (strcmp(name, "--timeout") == 0) {
        const unsigned long seconds = strtoul(value, &end, 10);
        if (!*value || *end || *value == '-' || seconds == 0 || seconds > 86400)
            return usage_error("--timeout takes seconds from 1 to 86400, not", value);
        options.timeout_seconds = (unsigned)seconds;
    } else if (strcmp(name, "--only") == 0) {
        return take_keys(value);
    } else {
        size_t *size = strcmp(name, "--max-memory") == 0 ? &options.max_memory : &options.release_bound;
        *size = read_size(value, strlen(value), 1);
        if (size == &options.max_memory && *size && *size < kSmallestMemory)
            return usage_error("--max-memory takes 4M at least, the least in which the check judges a property; not",
                               value);
        if (*size == 0) {
            char sizes[192];
            describe_sizes(sizes, sizeof sizes, name, 1, ", not");
            return usage_error(sizes, value);
        }
    }
    return 0;
}

/* Reads the command line into `options`: kRunTheCheck, or the status to
 * exit with after --help, --version or a usage error. */
static int parse_options(int argc, char **argv) {
    static const char *const kValued[] = {"--seed", "--timeout", "--release-bound", "--max-memory", "--only"};
    options.seed = (unsigned long long)time(NULL) ^ ((unsigned long long)getpid() << 20);
    options.timeout_seconds = kDefaultTimeout;
    options.release_bound = kDefaultBound;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i], *value = NULL;
        if (strcmp(argument, "--help") == 0)
            return print_and_finish(kUsage);
        if (strcmp(argument, "--version") == 0)
            return print_and_finish("maildparse-platform-check " MAILDPARSE_VERSION_TEXT "\n");
        if (strcmp(argument, "--list") == 0 || strcmp(argument, "--tap") == 0) {
            *(argument[2] == 'l' ? &options.list : &options.tap) = 1;
            continue;
        }
        size_t k = 0;
        int missing = 0;
        while (k < sizeof kValued / sizeof kValued[0] &&
               (value = option_value(argument, kValued[k], &i, argc, argv, &missing)) == NULL)
            ++k;
        if (!value)
            return usage_error("unknown argument", argument);
        if (missing)
            return usage_error("a value must follow", argument);
        const int status = take_value(kValued[k], value);
        if (status)
            return status;
    }
    return kRunTheCheck;
}

/* Whether every folder on the way to `path` lets others pass. */
static int others_pass_through(const char *path) {
    char prefix[sizeof options.pid_folder];
    for (size_t i = 1; path[i - 1]; ++i) {
        if (path[i] != '/' && path[i] != '\0')
            continue;
        if (i >= sizeof prefix)
            return 0;
        memcpy(prefix, path, i);
        prefix[i] = '\0';
        struct stat status;
        if (stat(prefix, &status) != 0 || !(status.st_mode & S_IXOTH))
            return 0;
    }
    return 1;
}

/* A folder of the check's own, as `pattern` names it, that others may pass
 * through but not list; 1 when made. */
static int make_folder(char (*folder)[256], const char *in) {
    snprintf(*folder, sizeof *folder, "%s/maildparse-platform-check-XXXXXX", in);
    return mkdtemp(*folder) && chmod(*folder, 0711) == 0;
}

/* The pid files go into a folder of the check's own, in $TMPDIR or /tmp.
 * As root, a property reads one as another user, who must reach it: when a
 * folder on the way to $TMPDIR is closed to others, that file goes into a
 * second folder of its own in /tmp. */
static int make_pid_folder(void) {
    const char *tmp = getenv("TMPDIR");
    const char *in = tmp && *tmp ? tmp : "/tmp";
    options.other_user_folder[0] = '\0';
    if (!make_folder(&options.pid_folder, in)) {
        fprintf(stderr, "maildparse-platform-check: cannot make a folder for pid files in %s: %s\n", in,
                strerror(errno));
        return 0;
    }
    if (geteuid() == 0 && !others_pass_through(options.pid_folder) && !make_folder(&options.other_user_folder, "/tmp"))
        options.other_user_folder[0] = '\0'; /* the property then says it cannot be judged */
    return 1;
}

/* Removes `folder` and whatever a child that was stopped left in it. */
static void remove_folder(const char *folder_path) {
    DIR *folder = opendir(folder_path);
    if (folder) {
        const struct dirent *entry;
        char path[sizeof options.pid_folder + 256];
        while ((entry = readdir(folder)) != NULL) {
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
                continue;
            snprintf(path, sizeof path, "%s/%s", folder_path, entry->d_name);
            unlink(path);
        }
        closedir(folder);
    }
    rmdir(folder_path);
}

static void remove_pid_folder(void) {
    remove_folder(options.pid_folder);
    if (options.other_user_folder[0])
        remove_folder(options.other_user_folder);
}

/* What the system has available, from /proc/meminfo (MemAvailable, or
 * MemFree on kernels before 3.14); 0 when it does not say. */
static size_t available_memory(void) {
    FILE *file = fopen("/proc/meminfo", "r");
    char line[128];
    unsigned long long kib = 0, free_kib = 0, value;
    while (file && fgets(line, sizeof line, file)) {
        if (sscanf(line, "MemAvailable: %llu", &value) == 1)
            kib = value;
        else if (sscanf(line, "MemFree: %llu", &value) == 1)
            free_kib = value;
    }
    if (file)
        fclose(file);
    kib = kib ? kib : free_kib;
    return kib > (unsigned long long)SIZE_MAX / 1024 ? SIZE_MAX : (size_t)(kib * 1024);
}

/* The memory a property may use: --max-memory, or else 32 MiB within half
 * of what is available. 0 when that is below what the check can judge
 * anything in, which has been said. */
static size_t memory_budget(void) {
    if (options.max_memory)
        return options.max_memory;
    const size_t available = available_memory();
    const size_t budget = available && available / 2 < kDefaultMemory ? available / 2 : kDefaultMemory;
    if (budget >= kSmallestMemory)
        return budget;
    fprintf(stderr,
            "maildparse-platform-check: the system has %zu KiB available, and the check needs twice %u KiB at "
            "least: stop what can be stopped, or give --max-memory 4M\n",
            available / 1024, kSmallestMemory / 1024);
    return 0;
}

/* Texts, lists and growth that fit the budget. */
static void fit_memory(size_t budget) {
    options.memory_budget = budget;
    const size_t usable = budget > kOwnBytes ? budget - kOwnBytes : 0;
    const size_t text = usable / kBytesPerTextByte, list = usable / kBytesPerPiece;
    if (text < options.longest_text)
        options.longest_text = text > 64 ? text : 64;
    if (list < options.longest_list)
        options.longest_list = list > 16 ? list : 16;
    /* A bound of half the budget on a small device or under --max-memory; a
     * default run keeps --release-bound's, which a legal quarantine needs. */
    if ((options.max_memory || budget < kDefaultMemory) && options.release_bound > budget / 2)
        options.release_bound = budget / 2;
}

static size_t longest_handed_out; /* what the probe found */
static int longest_answered;      /* whether it answered: a probe that crashed says nothing of memory */

static void probe_memory(struct Tally *tally, size_t budget) {
    static const struct Property probe = {"probe", "the platform hands out blocks for long texts", probe_longest, NULL,
                                          "the check cannot learn how long a text the target can hold"};
    struct Report report;
    static struct Tally probed; /* off the stack */
    run_property(&probe, &options, &probed, &report);
    if (probed.failed) { /* a crash there is a fault; an answer is no property */
        tally->failed_keys[0] = probe.key;
        tally->failed = 1;
    }
    longest_answered = report.longest != 0;
    options.longest_text = report.longest ? report.longest : 64;
    if (options.longest_text > kLongestTried)
        options.longest_text = kLongestTried;
    longest_handed_out = options.longest_text;
    options.call_ns = report.call_ns;
    options.longest_list = kLongestList;
    fit_memory(budget);
}

/* --list: each property's key and sentence, a tab between, one a line, in the order they are judged. */
static int list_properties(void) {
    for (size_t f = 0; f < COUNT(kFamilies); ++f)
        for (const struct Property *property = kFamilies[f]; property->key; ++property)
            printf("%s\t%s\n", property->key, property->name);
    return finish_output(0);
}

/* The failed keys, those that follow from the first one after it. */
static void print_failed_keys(const struct Tally *tally) {
    static char line[4096]; /* off the stack */
    const int listed = tally->failed < kMostFailures ? tally->failed : kMostFailures;
    size_t used = (size_t)snprintf(line, sizeof line, "failed:");
    for (int i = 0; i < listed && used < sizeof line; ++i)
        if (!tally->follows[i])
            used += (size_t)snprintf(line + used, sizeof line - used, "%s %s", i ? "," : "", tally->failed_keys[i]);
    for (int i = 0, any = 0; i < listed && used < sizeof line; ++i)
        if (tally->follows[i]) {
            used += (size_t)snprintf(line + used, sizeof line - used, "%s%s", any ? ", " : "; following from the first: ",
                                     tally->failed_keys[i]);
            any = 1;
        }
    print_lines(line);
}

/* What memory allowed, the peak, the failed keys and the counts; the last
 * line is always the counts. */
static void summary(const struct Tally *tally, int planned) {
    char line[512];
    if (longest_answered && longest_handed_out < kLongestTried) {
        snprintf(line, sizeof line,
                 "memory: no block of %zu bytes could be had, so texts went up to %zu bytes: replies above about %zu "
                 "bytes will not parse",
                 2 * longest_handed_out, longest_handed_out, longest_handed_out);
        print_lines(line);
    }
    if (tally->short_of_memory) {
        snprintf(line, sizeof line,
                 "memory: exhausted at %zu bytes in %d propert%s, not judged: replies above about %zu bytes will not "
                 "parse",
                 tally->exhausted_at, tally->short_of_memory, tally->short_of_memory == 1 ? "y" : "ies",
                 tally->exhausted_at);
        print_lines(line);
    }
    if (options.longest_text < longest_handed_out || options.longest_list < kLongestList) {
        snprintf(line, sizeof line,
                 "memory: within %s%zu KiB, texts went up to %zu bytes and lists up to %zu pieces; longer ones were "
                 "not judged",
                 options.max_memory ? "--max-memory " : "half of what the system has available, ",
                 options.memory_budget / 1024, options.longest_text, options.longest_list);
        print_lines(line);
    }
    if (tally->peak_kib) {
        snprintf(line, sizeof line, "memory: the largest resident set of a property was %lu KiB, in %s",
                 tally->peak_kib, tally->peak_of);
        print_lines(line);
    }
    if (interrupted) {
        snprintf(line, sizeof line, "interrupted: %d of %d properties judged", tally->judged, planned);
        print_lines(line);
    }
    if (tally->failed)
        print_failed_keys(tally);
    int used = snprintf(line, sizeof line, "%d passed, %d failed", tally->passed, tally->failed);
    if (tally->not_judged)
        snprintf(line + used, sizeof line - (size_t)used, ", %d not judged", tally->not_judged);
    print_lines(line);
}

static void on_interrupt(int signal_number) {
    (void)signal_number;
    interrupted = 1;
}

/* An interrupt stops the child under way; the check then removes its
 * folder and gives the summary so far. */
static void catch_interrupts(void) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    static const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    for (size_t i = 0; i < COUNT(kSignals); ++i)
        sigaction(kSignals[i], &action, NULL);
}

static int planned_properties(void) {
    int planned = 0;
    for (size_t f = 0; f < COUNT(kFamilies); ++f)
        for (const struct Property *property = kFamilies[f]; property->key; ++property)
            planned += chosen(property);
    return planned;
}

/* On a terminal, "[12/58] split-long" on standard error while it runs. */
static void show_progress(int at, int planned, const char *key) {
    if (key)
        fprintf(stderr, "\r[%d/%d] %s\033[K", at, planned, key);
    else
        fprintf(stderr, "\r\033[K");
}

static long long elapsed_ms(const struct timespec *start) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)(now.tv_sec - start->tv_sec) * 1000 + (now.tv_nsec - start->tv_nsec) / 1000000;
}

/* Every chosen property in turn, until the end, an interrupt or a reader gone. */
static void judge_all(struct Tally *tally, int planned) {
    const int on_terminal = isatty(STDERR_FILENO);
    int at = 0;
    for (size_t f = 0; f < COUNT(kFamilies) && !ferror(stdout) && !interrupted; ++f)
        for (const struct Property *property = kFamilies[f]; property->key && !ferror(stdout) && !interrupted;
             ++property) {
            if (!chosen(property))
                continue;
            if (on_terminal)
                show_progress(++at, planned, property->key);
            struct Report report;
            run_property(property, &options, tally, &report);
        }
    if (on_terminal)
        show_progress(0, 0, NULL);
}

int main(int argc, char **argv) {
    const int options_status = parse_options(argc, argv);
    if (options_status != kRunTheCheck)
        return options_status;
    if (options.list)
        return list_properties();
    /* A pid file naming this process must be read as running, whatever the
     * caller did with child termination; and children are waited for with
     * a time limit. */
    signal(SIGCHLD, SIG_DFL);
    block_child_signal(1);
    /* A reader that goes away ends the check by a failed write, which
     * removes the pid files and says so, not by a signal. */
    signal(SIGPIPE, SIG_IGN);
    catch_interrupts();
    runner_use(&options);
    setvbuf(stdout, NULL, _IOLBF, 0);
    const size_t budget = memory_budget();
    if (!budget)
        return 2;
    if (!make_pid_folder())
        return 2;
    if (!make_progress_shared()) {
        fprintf(stderr, "maildparse-platform-check: cannot share a page with its children: %s\n", strerror(errno));
        remove_pid_folder();
        return 2;
    }
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const int planned = planned_properties();
    if (options.tap)
        printf("TAP version 14\n1..%d\n", planned + 1); /* the probe of memory first */
    char line[1024];
    describe_platform(line, sizeof line);
    print_lines(line);
    snprintf(line, sizeof line, "seed: %llu (--seed %llu repeats this run)", options.seed, options.seed);
    print_lines(line);
    static struct Tally tally; /* off the stack */
    probe_memory(&tally, budget);
    judge_all(&tally, planned);
    remove_pid_folder();
    summary(&tally, planned);
    if (isatty(STDERR_FILENO))
        fprintf(stderr, "maildparse-platform-check: took %.1f s\n", (double)elapsed_ms(&start) / 1000);
    return finish_output(interrupted ? 128 + SIGINT : tally.failed == 0 ? 0 : 1);
}
