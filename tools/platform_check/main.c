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
#include "size_text.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

struct Options options;

static const char kUsage[] =
    "usage: maildparse-platform-check [--seed N] [--timeout SECONDS] [--release-bound SIZE]\n"
    "                                 [--max-memory SIZE] | --list\n"
    "  --seed N             generate the texts from seed N (printed by every run)\n"
    "  --timeout SECONDS    time limit of each property (default 10)\n"
    "  --release-bound SIZE how far the resident set may rise while the check waits\n"
    "                       for it to level off, in bytes or with K, M or G in\n"
    "                       either case, from 1 to 512M (default 32M)\n"
    "  --max-memory SIZE    keep each property's resident set near SIZE, for a small\n"
    "                       device: longer texts and lists are not judged; a size\n"
    "                       as for --release-bound\n"
    "  --list               name every property (a key, a tab, its sentence) and stop\n"
    "  --help, --version\n"
    "Exit status: 0 every property judged holds, 1 one fails, 2 usage or output error.\n";

enum { kLongestTried = (4 << 20) + 1, kDefaultTimeout = 10, kDefaultBound = 32 << 20 };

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
    } else {
        size_t *size = strcmp(name, "--max-memory") == 0 ? &options.max_memory : &options.release_bound;
        *size = read_size(value, strlen(value), 1);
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
    static const char *const kValued[] = {"--seed", "--timeout", "--release-bound", "--max-memory"};
    options.seed = (unsigned long long)time(NULL) ^ ((unsigned long long)getpid() << 20);
    options.timeout_seconds = kDefaultTimeout;
    options.release_bound = kDefaultBound;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i], *value = NULL;
        if (strcmp(argument, "--help") == 0)
            return print_and_finish(kUsage);
        if (strcmp(argument, "--version") == 0)
            return print_and_finish("maildparse-platform-check " MAILDPARSE_VERSION_TEXT "\n");
        if (strcmp(argument, "--list") == 0) {
            options.list = 1;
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

/* The pid files go into a folder of the check's own, in $TMPDIR or /tmp. */
static int make_pid_folder(void) {
    const char *tmp = getenv("TMPDIR");
    snprintf(options.pid_folder, sizeof options.pid_folder, "%s/maildparse-platform-check-XXXXXX",
             tmp && *tmp ? tmp : "/tmp");
    if (mkdtemp(options.pid_folder))
        return 1;
    fprintf(stderr, "maildparse-platform-check: cannot make a folder for pid files in %s: %s\n",
            tmp && *tmp ? tmp : "/tmp", strerror(errno));
    return 0;
}

/* Removes the folder and whatever a child that was stopped left in it. */
static void remove_pid_folder(void) {
    DIR *folder = opendir(options.pid_folder);
    if (folder) {
        const struct dirent *entry;
        char path[sizeof options.pid_folder + 256];
        while ((entry = readdir(folder)) != NULL) {
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
                continue;
            snprintf(path, sizeof path, "%s/%s", options.pid_folder, entry->d_name);
            unlink(path);
        }
        closedir(folder);
    }
    rmdir(options.pid_folder);
}

/* A property's resident set is about the check's own 2 MiB, and 4 bytes
 * for each byte of its longest text, or 96 for each piece of its longest
 * list (pieces, nodes and the allocator's headers). */
enum { kLongestList = 200000, kOwnBytes = 2 << 20, kBytesPerTextByte = 4, kBytesPerPiece = 96 };

/* What --max-memory leaves: texts, lists and growth that fit it. */
static void fit_memory(void) {
    const size_t usable = options.max_memory > kOwnBytes ? options.max_memory - kOwnBytes : 0;
    const size_t text = usable / kBytesPerTextByte, list = usable / kBytesPerPiece;
    if (text < options.longest_text)
        options.longest_text = text > 64 ? text : 64;
    if (list < options.longest_list)
        options.longest_list = list > 16 ? list : 16;
    if (options.release_bound > options.max_memory / 2)
        options.release_bound = options.max_memory / 2;
}

static size_t longest_handed_out; /* what the probe found */

static void probe_memory(struct Tally *tally) {
    static const struct Property probe = {"probe", "the platform hands out blocks for long texts", probe_longest, NULL,
                                          "the check cannot learn how long a text the target can hold"};
    struct Report report;
    struct Tally probed = {0, 0, 0, 0, 0, 0, NULL};
    run_property(&probe, &probed, &report);
    tally->failed += probed.failed; /* a crash there is a fault; an answer is no property */
    options.longest_text = report.longest ? report.longest : 64;
    if (options.longest_text > kLongestTried)
        options.longest_text = kLongestTried;
    longest_handed_out = options.longest_text;
    options.call_ns = report.call_ns;
    options.longest_list = kLongestList;
    if (options.max_memory)
        fit_memory();
}

/* Each operation alone first, those that the others use before them (the
 * allocator, the copies, then the lists); then as memory runs out, the
 * resident set, from several threads, and in the library's parses: a fault
 * is named at the first that shows it. */
static const struct Property *const kFamilies[] = {
    kMemoryProperties, kCopyProperties,   kListProperties,   kFailureProperties,
    kResidentProperties, kPidProperties, kThreadProperties, kReplyProperties};

/* --list: each property's key and sentence, a tab between, one a line, in the order they are judged. */
static int list_properties(void) {
    for (size_t f = 0; f < COUNT(kFamilies); ++f)
        for (const struct Property *property = kFamilies[f]; property->key; ++property)
            printf("%s\t%s\n", property->key, property->name);
    return finish_output(0);
}

static void summary(const struct Tally *tally) {
    if (longest_handed_out < kLongestTried)
        printf("memory: no block of %zu bytes could be had, so texts went up to %zu bytes: replies above about %zu "
               "bytes will not parse\n",
               2 * longest_handed_out, longest_handed_out, longest_handed_out);
    if (tally->short_of_memory)
        printf("memory: exhausted at %zu bytes in %d propert%s, not judged: replies above about %zu bytes will not "
               "parse\n",
               tally->exhausted_at, tally->short_of_memory, tally->short_of_memory == 1 ? "y" : "ies",
               tally->exhausted_at);
    if (options.max_memory)
        printf("memory: within --max-memory %zu KiB, texts went up to %zu bytes and lists up to %zu pieces; longer ones "
               "were not judged\n",
               options.max_memory / 1024, options.longest_text, options.longest_list);
    if (tally->peak_kib)
        printf("memory: the largest resident set of a property was %lu KiB, in %s\n", tally->peak_kib, tally->peak_of);
    printf("%d passed, %d failed", tally->passed, tally->failed);
    if (tally->not_judged)
        printf(", %d not judged", tally->not_judged);
    printf("\n");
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
    setvbuf(stdout, NULL, _IOLBF, 0);
    if (!make_pid_folder())
        return 2;
    if (!make_progress_shared()) {
        fprintf(stderr, "maildparse-platform-check: cannot share a page with its children: %s\n", strerror(errno));
        remove_pid_folder();
        return 2;
    }
    printf("seed: %llu (--seed %llu repeats this run)\n", options.seed, options.seed);
    struct Tally tally = {0, 0, 0, 0, 0, 0, NULL};
    probe_memory(&tally);
    for (size_t f = 0; f < COUNT(kFamilies) && !ferror(stdout); ++f)
        for (const struct Property *property = kFamilies[f]; property->key && !ferror(stdout); ++property) {
            struct Report report;
            run_property(property, &tally, &report);
        }
    remove_pid_folder();
    summary(&tally);
    return finish_output(tally.failed == 0 ? 0 : 1);
}
