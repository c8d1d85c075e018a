/* SPDX-License-Identifier: MIT */
/* The platform's functions called from several threads at once, each on
 * objects of its own and each holding its results to the reference, as the
 * library's calls on different records run. */
#define _POSIX_C_SOURCE 200809L

#include "check.h"
#include "calls.h"
#include "child.h"
#include "generator.h"
#include "pid_files.h"
#include "reference.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* At least 16 threads, and more than the target has cores: past a small
 * table of per-thread caches, and with threads that wait for a core. */
enum { kLeastThreads = 16, kMostThreads = 64, kThreadRounds = 1000, kMostRounds = 200000, kLongestThreadText = 200 };
enum { kThreadStack = 256 * 1024 }; /* not the small stack a target may give its main thread */

static int thread_count(void) {
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const long count = cores + 1 > kLeastThreads ? cores + 1 : kLeastThreads;
    return count > kMostThreads ? kMostThreads : (int)count;
}

/* Calls on long texts that began while another thread was inside one. A
 * loaded machine, or a slow build, runs the threads' long calls apart, so
 * that a race is never met however many rounds run. So a thread with a
 * long text waits, 2 ms at most, until another thread has one too; a
 * property counts the calls that met, goes on until it has seen enough,
 * for a few seconds at most, and is not judged when it could not. */
enum { kWantedOverlaps = 400, kMostOverlapSeconds = 6, kMostMeetingWait = 2000000 /* ns */ };
static int counting_overlaps;
static int long_calls_inside; /* waiting for another, or inside the call */
static unsigned long long_overlaps;

static int is_long(size_t length) { return length > kLongestThreadText; }

static long long nanoseconds_since(const struct timespec *start) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start->tv_sec) * 1000000000LL + (now.tv_nsec - start->tv_nsec);
}

static void long_call_begins(size_t length) {
    if (!is_long(length))
        return;
    __atomic_add_fetch(&long_calls_inside, 1, __ATOMIC_SEQ_CST);
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    /* It spins rather than yields: a thread that gave up its core would be
     * elsewhere when its partner came, and the two would not run together. */
    while (__atomic_load_n(&long_calls_inside, __ATOMIC_SEQ_CST) < 2 && nanoseconds_since(&start) < kMostMeetingWait)
        continue;
    if (__atomic_load_n(&long_calls_inside, __ATOMIC_SEQ_CST) >= 2)
        __atomic_add_fetch(&long_overlaps, 1, __ATOMIC_RELAXED);
}

static void long_call_ends(size_t length) {
    if (is_long(length))
        __atomic_sub_fetch(&long_calls_inside, 1, __ATOMIC_SEQ_CST);
}

static int overlaps_seen(void) { return __atomic_load_n(&long_overlaps, __ATOMIC_RELAXED) >= kWantedOverlaps; }

/* A thread's rounds: a thousand at least, and for a quarter of a second at
 * least, as a loaded machine may run the threads one after another for
 * longer than a thousand rounds take; then, where overlaps are counted,
 * until enough were seen. */
static int more_rounds(unsigned round, const struct timespec *start) {
    if (!going() || round >= kMostRounds)
        return 0;
    if (round < kThreadRounds)
        return 1;
    const long long elapsed = nanoseconds_since(start);
    if (elapsed < 250000000LL)
        return 1;
    return counting_overlaps && !overlaps_seen() && elapsed < kMostOverlapSeconds * 1000000000LL;
}

/* What one thread is given. The work function receives the whole Worker, not just its argument, so
   it can reach the salt too. Workers live on the stack of run_threads, which joins the threads
   before it returns. */
struct Worker {
    pthread_t thread;
    unsigned salt;
    const void *argument;
    void *(*work)(void *);
};

/* The threads start together, so that their calls overlap however long
 * each took to be made. */
static pthread_mutex_t gate_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t gate_opened = PTHREAD_COND_INITIALIZER;
/* Read and written under gate_lock. It goes from 0 to 1 and is not set back here. */
static int gate_open;

static void *through_gate(void *argument) {
    struct Worker *worker = argument;
    calls_from_a_worker();
    pthread_mutex_lock(&gate_lock);
    while (!gate_open)
        pthread_cond_wait(&gate_opened, &gate_lock);
    pthread_mutex_unlock(&gate_lock);
    return worker->work(worker);
}

static void run_threads(void *(*work)(void *), const void *argument, int count_overlaps) {
    struct Worker workers[kMostThreads];
    const int wanted = thread_count();
    keep_property_meaning();
    counting_overlaps = count_overlaps;
    long_calls_inside = 0;
    long_overlaps = 0;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kThreadStack);
    int made = 0;
    for (int i = 0; i < wanted; ++i) {
        workers[i].salt = 100 + (unsigned)i;
        workers[i].argument = argument;
        workers[i].work = work;
        if (pthread_create(&workers[i].thread, &attributes, through_gate, &workers[i]) != 0)
            break;
        ++made;
    }
    pthread_attr_destroy(&attributes);
    pthread_mutex_lock(&gate_lock);
    gate_open = 1;
    pthread_cond_broadcast(&gate_opened);
    pthread_mutex_unlock(&gate_lock);
    for (int i = 0; i < made; ++i)
        pthread_join(workers[i].thread, NULL);
    if (count_overlaps && !overlaps_seen() && going()) {
        note("only %lu calls on long texts began while another thread was inside one, of %d wanted", long_overlaps,
             (int)kWantedOverlaps);
        cannot_judge("the threads never ran at once often enough");
    }
    if (made < wanted) {
        note("only %d of %d threads could be made", made, wanted);
        exhausted(0);
    }
}

/* A list released by one thread at a time: the properties of splits and
 * appends judge those calls at once, and threads-free the releases. */
static pthread_mutex_t release_lock = PTHREAD_MUTEX_INITIALIZER;

static void release_alone(struct stringlist **list, size_t most) {
    pthread_mutex_lock(&release_lock);
    call_release_list(list, most);
    pthread_mutex_unlock(&release_lock);
}

/* A generated text for a thread's round: up to 200 bytes mostly, and every
 * eighth round one on a side of a power of two from 128 bytes to 64 KiB, as
 * a platform may take long texts another way. */
static char *thread_text(struct Random *random, unsigned round, char separator, size_t *length) {
    const uint64_t draw = next_random(random);
    *length = round % 8 == 7 ? ((size_t)128 << draw % 10) - 1 + (size_t)(draw >> 8) % 3
                             : (size_t)(draw % (kLongestThreadText + 1));
    char *text = own_buffer(*length + 1);
    if (text)
        generate_text(text, *length, round % kTextKinds, separator, random);
    return text;
}

/* What a thread does with one generated text. */
typedef void (*ThreadRound)(const char *text, size_t length, unsigned round, char separator);

/* A thread's rounds, each on a text of its own; odd rounds split at tabs. */
static void run_rounds(const struct Worker *worker, ThreadRound judge_round) {
    struct Random random;
    struct timespec start;
    seed_random(&random, worker->salt);
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (unsigned round = 0; more_rounds(round, &start); ++round) {
        size_t length;
        const char separator = round % 2 ? '\t' : ',';
        char *text = thread_text(&random, round, separator, &length);
        if (!text)
            return;
        judge_round(text, length, round, separator);
        free(text);
    }
}

/* Eight copies of each text alive at once, whole and cut in turn: the
 * allocator is what the threads spend their time in, not the texts. */
static void copy_round(const char *text, size_t length, unsigned round, char separator) {
    (void)separator;
    enum { kCopies = 8 };
    char *copies[kCopies];
    for (unsigned i = 0; i < kCopies; ++i) {
        const int whole = (round + i) % 2;
        long_call_begins(length);
        copies[i] = whole ? call_dstrdup(text) : call_dstrndup(text, length / 2);
        long_call_ends(length);
    }
    for (unsigned i = 0; i < kCopies; ++i) {
        const int whole = (round + i) % 2;
        if (copies[i] && copies[i] != text && going())
            copy_matches("a copy made while other threads copy", text, whole ? length : length / 2, copies[i]);
        if (copies[i] != text)
            call_release(copies[i]);
    }
}

static void split_round(const char *text, size_t length, unsigned round, char separator) {
    (void)round;
    long_call_begins(length);
    struct stringlist *list = call_split(text, separator);
    long_call_ends(length);
    release_alone(&list, length + 1);
}

static void *copies_work(void *argument) {
    run_rounds(argument, copy_round);
    return NULL;
}

static void *split_work(void *argument) {
    run_rounds(argument, split_round);
    return NULL;
}

/* Eight texts appended through the last link, read back, released. */
static void *append_work(void *argument) {
    struct Worker *worker = argument;
    struct Random random;
    seed_random(&random, worker->salt);
    enum { kTexts = 8 };
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (unsigned round = 0; more_rounds(round * kTexts, &start); ++round) {
        char *texts[kTexts] = {NULL};
        size_t lengths[kTexts];
        struct stringlist *head = NULL, **link = &head;
        int appended = 0;
        for (; appended < kTexts && going(); ++appended) {
            texts[appended] = thread_text(&random, round + (unsigned)appended, ',', &lengths[appended]);
            if (!texts[appended])
                break;
            long_call_begins(lengths[appended]);
            const int appended_one = call_append(link, texts[appended]) >= 0 && *link;
            long_call_ends(lengths[appended]);
            if (!appended_one)
                break;
            link = &(*link)->next;
        }
        const struct stringlist *node = head;
        for (int i = 0; i < appended && node && going(); ++i, node = node->next)
            copy_matches("an appended copy while other threads append", texts[i], lengths[i], node->text);
        release_alone(&head, kTexts);
        for (int i = 0; i < kTexts; ++i)
            free(texts[i]);
    }
    return NULL;
}

/* Lists made by each thread, then released while every other thread releases. */
static void *free_work(void *argument) {
    (void)argument;
    enum { kLists = 64 };
    struct stringlist *lists[kLists];
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (unsigned round = 0; more_rounds(round * kLists, &start); ++round) {
        int made = 0;
        /* Splits at once were judged by threads-split, before: they run
         * unlocked here, so that the releases overlap. */
        for (; made < kLists; ++made) {
            char text[] = "one,two,three,four";
            lists[made] = call_split(text, ',');
            if (!lists[made])
                break;
        }
        for (int i = 0; i < made; ++i) {
            call_release_list(&lists[i], 4);
            check(lists[i] == NULL, "an empty head after a release while other threads release", "a node");
        }
        if (made < kLists)
            return NULL;
    }
    return NULL;
}

static void *pid_work(void *argument) {
    const struct Worker *worker = argument;
    const struct PidFiles *files = worker->argument;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (unsigned round = 0; more_rounds(round * 4, &start); ++round) {
        const int running = call_read_pid(files->running), ended = call_read_pid(files->ended);
        check(running > 0, "positive for a running process while other threads read", "0 or less");
        check(ended <= 0, "0 or less for an ended process while other threads read", "positive");
    }
    return NULL;
}

static void threads_copy(const void *unused) {
    (void)unused;
    run_threads(copies_work, NULL, 1);
}

static void threads_split(const void *unused) {
    (void)unused;
    run_threads(split_work, NULL, 1);
}

static void threads_append(const void *unused) {
    (void)unused;
    run_threads(append_work, NULL, 1);
}

static void threads_free(const void *unused) {
    (void)unused;
    run_threads(free_work, NULL, 0);
}

static void threads_pid(const void *unused) {
    (void)unused;
    struct PidFiles files;
    if (make_pid_files(&files))
        run_threads(pid_work, &files, 0);
    remove_pid_files(&files);
}

static const char kRaces[] = "the library gives wrong records when components parse at the same time";

const struct Property kThreadProperties[] = {
    {"threads-copy", "slab_dstrdup and slab_dstrndup copy from several threads at once", threads_copy, NULL, kRaces},
    {"threads-split", "stringlist_split gives the pieces from several threads at once", threads_split, NULL, kRaces},
    {"threads-append", "stringlist_append_string appends from several threads at once", threads_append, NULL, kRaces},
    {"threads-free", "stringlist_free releases lists from several threads at once", threads_free, NULL, kRaces},
    {"threads-pid", "pidfile_read answers from several threads at once", threads_pid, NULL,
     "the library starts a second daemon, or none, when components start it at the same time"},
    {NULL, NULL, NULL, NULL, NULL},
};
