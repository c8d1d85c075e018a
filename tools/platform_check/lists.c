/* SPDX-License-Identifier: MIT */
/* The properties of the string lists: splits and appends of generated
 * texts held to the reference, with neighbouring blocks around each, their
 * release; and what is left to the platform, reported. */
#define _POSIX_C_SOURCE 200809L

#include "check.h"
#include "calls.h"
#include "child.h"
#include "generator.h"
#include "neighbours.h"
#include "reference.h"
#include "watch.h"

#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef void (*SplitJudge)(const char *text, size_t length, char separator, struct stringlist *list);

struct SplitSweep {
    SplitJudge judge_list;
};

/* A split between neighbours, held by the sweep's judge, when it has one,
 * besides what every split is held to. */
static void split_step(char *text, size_t length, size_t index, char separator, const void *context) {
    const struct SplitSweep *sweep = context;
    struct Neighbours neighbours;
    neighbours_before(&neighbours, length + 1);
    struct stringlist *list = call_split(text, separator);
    neighbours_check(&neighbours, "a split");
    if (sweep->judge_list && going() && list)
        sweep->judge_list(text, length, separator, list);
    call_release_list(&list, length + 1);
    neighbours_check(&neighbours, "a list's release");
    neighbours_release(&neighbours, (unsigned)index);
}

/* The first piece of a text without separators. */
static size_t split_again(const char *text, size_t length) {
    struct stringlist *list = call_split(text, ',');
    const size_t got = list && list->text ? strnlen(list->text, length + 1) : SIZE_MAX;
    call_release_list(&list, length + 1);
    return got;
}

static void split_in_order(const void *unused) {
    (void)unused;
    judge_again_with(split_again);
    const struct SplitSweep sweep = {NULL};
    sweep_texts(1, SIZE_MAX, 0, 1, split_step, &sweep);
}

/* The text given, read-only and held to a copy taken before the split; the
 * separator is read-only too. A write into either is a crash that names it. */
static void split_leaves_text(const void *unused) {
    (void)unused;
    struct Random random;
    seed_random(&random, 2);
    for (size_t index = 0; going(); ++index) {
        const size_t length = sweep_length(index);
        if (length == SIZE_MAX || length > kSparseUpTo)
            return;
        const char separator = index % 2 ? '\t' : ',';
        char *text = guarded_text(length), *original = own_buffer(length + 1);
        if (text && original) {
            generate_text(text, length, kind_of(length, index, (unsigned)index % kTextKinds), separator, &random);
            memcpy(original, text, length + 1);
            seal_text(text, 1);
            struct stringlist *list = call_split(text, separator);
            copy_matches("the text given, after its split", original, length, text);
            call_release_list(&list, length + 1);
        }
        release_guarded(text);
        free(original);
    }
}

/* The pieces of `list`, each with its terminator, one after another. */
static char *snapshot(const struct stringlist *list, size_t size) {
    char *copy = own_buffer(size), *at = copy;
    for (; copy && list; list = list->next) {
        const size_t n = strlen(list->text) + 1;
        memcpy(at, list->text, n);
        at += n;
    }
    return copy;
}

/* Pieces that stay as they were while another text is split. */
static void judge_own(const char *text, size_t length, char separator, struct stringlist *list) {
    (void)text;
    char *before = snapshot(list, 2 * length + 2); /* at most length + 1 pieces and terminators */
    char other[] = "another,text\tsplit,meanwhile";
    struct stringlist *second = call_split(other, separator);
    const char *at = before;
    for (const struct stringlist *node = list; before && node; node = node->next) {
        if (strcmp(node->text, at) != 0) {
            fail("pieces that stay as they were while another text is split", "pieces that changed");
            break;
        }
        at += strlen(at) + 1;
    }
    call_release_list(&second, sizeof other);
    free(before);
}

static void split_copies(const void *unused) {
    (void)unused;
    const struct SplitSweep sweep = {judge_own};
    sweep_texts(3, 256, 0, 1, split_step, &sweep);
}

/* "0,1,2,...": `count` one-digit pieces. */
static char *long_text(size_t count) {
    char *text = guarded_text(2 * count - 1);
    for (size_t i = 0; text && i < count; ++i) {
        text[2 * i] = (char)('0' + i % 10);
        if (i + 1 < count)
            text[2 * i + 1] = ',';
    }
    if (text)
        seal_text(text, 1);
    return text;
}

/* The time this thread has run: a loaded machine that stops the thread
 * does not add to it. */
static void thread_time(struct timespec *now) {
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, now) != 0)
        clock_gettime(CLOCK_MONOTONIC, now);
}

static long long microseconds_since(const struct timespec *start) {
    struct timespec now;
    thread_time(&now);
    return (long long)(now.tv_sec - start->tv_sec) * 1000000 + (now.tv_nsec - start->tv_nsec) / 1000;
}

/* How long a split list of `count` pieces takes to release, in us of the
 * thread's own time, the least of three; -1 when none could be made. */
static long long release_time(size_t count) {
    char *text = long_text(count);
    long long least = -1;
    for (int i = 0; text && i < 3 && going(); ++i) {
        struct stringlist *list = call_split(text, ',');
        if (!list)
            break;
        struct timespec start;
        thread_time(&start);
        call_release_list(&list, count + 1);
        const long long took = microseconds_since(&start);
        least = least < 0 || took < least ? took : least;
    }
    release_guarded(text);
    return least;
}

/* Lists as long as a reply of a few hundred thousand fields (past any
 * 16-bit count of nodes), as far as their release costs a quarter of the
 * time limit: the contract allows a release whose cost grows faster than
 * its list, so it is timed at doubling lengths and noted with what a long
 * reply costs, never taken for a hang. */
static size_t long_list_length(void) {
    enum { kFirst = 1024, kMeasuredUpTo = 20000 /* us */, kLeastTimed = 2000 /* us: below, timing is noise */ };
    const size_t wanted = run_options()->longest_list;
    const long long budget_us = (long long)run_options()->timeout_seconds * 1000000 / 4;
    long long earlier = -1, before = -1, last = -1;
    size_t count = kFirst;
    for (; count < wanted / 4 && last < kMeasuredUpTo && going(); count *= 2) {
        earlier = before;
        before = last;
        last = release_time(count);
        if (last < 0)
            return wanted; /* memory short: the property finds it again */
    }
    count /= 2;
    /* The growth of the last doubling, in hundredths, when the one before grew as fast. */
    const long long growth = before > 0 && last >= kLeastTimed ? last * 100 / before : 200;
    const long long growth_before = earlier > 0 && before > 0 ? before * 100 / earlier : growth;
    if (growth < 300 || growth_before < 300)
        return wanted;
    /* Doubled until the next doubling passes `wanted`, then the part of one more. */
    long long predicted = last, affordable_cost = last;
    size_t at = count, affordable = count;
    for (; 2 * at <= wanted; at *= 2) {
        predicted = predicted * growth / 100;
        if (predicted <= budget_us)
            affordable = 2 * at, affordable_cost = predicted;
    }
    predicted += (predicted * growth / 100 - predicted) * (long long)(wanted - at) / (long long)at;
    if (predicted <= budget_us)
        affordable = wanted, affordable_cost = predicted;
    note("%s: a list of %zu pieces took %lld us to release, and one of %zu pieces %lld us: %lld.%02lld times as "
         "much for twice the pieces, so a reply of %zu pieces takes about %lld.%01lld s to release; lists went up to "
         "%zu pieces, %lld ms",
         judged_key(), count / 2, before, count, last, growth / 100, growth % 100, wanted, predicted / 1000000,
         predicted % 1000000 / 100000, affordable, affordable_cost / 1000);
    return affordable;
}

/* A firmware component's thread has a small stack: a release that recurses
 * over a long list's nodes overflows it. */
enum { kComponentStack = 128 * 1024 };

struct Release {
    struct stringlist **list;
    size_t most;
};

static void *release_work(void *argument) {
    const struct Release *release = argument;
    handle_crashes_on_this_thread();
    call_release_list(release->list, release->most);
    return NULL;
}

static void release_on_small_stack(struct stringlist **list, size_t most) {
    struct Release release = {list, most};
    const size_t size = kComponentStack > PTHREAD_STACK_MIN ? kComponentStack : PTHREAD_STACK_MIN;
    void *stack = small_stack(size);
    pthread_attr_t attributes;
    pthread_t thread;
    pthread_attr_init(&attributes);
    if (stack && pthread_attr_setstack(&attributes, stack, size) == 0 &&
        pthread_create(&thread, &attributes, release_work, &release) == 0)
        pthread_join(thread, NULL);
    else
        call_release_list(list, most);
    pthread_attr_destroy(&attributes);
    release_small_stack(stack);
}

static void split_long(const void *unused) {
    (void)unused;
    const size_t count = long_list_length();
    char *text = going() ? long_text(count) : NULL;
    struct stringlist *list = text ? call_split(text, ',') : NULL;
    release_on_small_stack(&list, count + 1);
    release_guarded(text);
}

/* Appended through the last link, each checked as it comes. */
static void append_long(const void *unused) {
    (void)unused;
    const size_t count = long_list_length();
    struct stringlist *head = NULL, **link = &head;
    size_t appended = 0;
    for (; appended < count && going(); ++appended) {
        const char text[2] = {(char)('0' + appended % 10), '\0'};
        if (call_append(link, text) < 0)
            break;
        if (!*link || (*link)->next || strcmp((*link)->text, text) != 0) {
            char got[64];
            snprintf(got, sizeof got, "another node after %zu appends", appended);
            fail("each text appended as the last node", got);
            break;
        }
        link = &(*link)->next;
    }
    if (going() && count_nodes(head, count + 1) != appended) {
        char expected[64];
        snprintf(expected, sizeof expected, "a list of %zu nodes", appended);
        fail(expected, "another count");
    }
    release_on_small_stack(&head, count + 1);
}

/* What the library leaves to the platform, reported and not judged. */
static void open_choices(const void *unused) {
    (void)unused;
    char text[] = "a,,b", empty[] = "", got[128];
    struct stringlist *list = call_split(text, ',');
    size_t used = 0, count = count_nodes(list, 4);
    got[0] = '\0';
    for (const struct stringlist *node = list; node && used < sizeof got && count <= 4; node = node->next)
        used += (size_t)snprintf(got + used, sizeof got - used, "%s%s", node->text, node->next ? "|" : "");
    note("left to the platform: adjacent separators in \"a,,b\" give %zu piece%s: %s", count, count == 1 ? "" : "s",
         got);
    call_release_list(&list, 4);
    list = call_split(empty, ',');
    count = count_nodes(list, 1);
    if (list)
        note("left to the platform: an empty text gives a list of %zu piece%s", count, count == 1 ? "" : "s");
    else
        note("left to the platform: an empty text gives no list");
    call_release_list(&list, 1);
}

/* ---- appends ---- */

static void append_succeeds(const void *unused) {
    (void)unused;
    for (int round = 0; round < 64 && going(); ++round) {
        struct stringlist *head = NULL;
        char got[32];
        const int result = call_append(&head, "first");
        snprintf(got, sizeof got, "%d", result);
        check(result >= 0 || !going(), "0 or more", got);
        call_release_list(&head, 1);
    }
}

static void append_to_empty(const void *unused) {
    (void)unused;
    struct stringlist *head = NULL;
    if (call_append(&head, "first") < 0)
        return;
    check(head && count_nodes(head, 1) == 1, "one node", head ? "another count" : "an empty head");
    call_release_list(&head, 1);
}

/* Sixty-four texts, as many mails as a reply may list, appended by handing
 * the platform the last link and the head in turn (the head first with one
 * node), held to their order. */
static void append_at_end(const void *unused) {
    (void)unused;
    enum { kTexts = 64 };
    char joined[kTexts * 4], *at = joined;
    struct stringlist *head = NULL, **link = &head;
    for (int i = 0; i < kTexts && going(); ++i) {
        char text[8];
        snprintf(text, sizeof text, "t%d", i);
        at += sprintf(at, "%s%s", i ? "\t" : "", text);
        if (call_append(i % 2 ? &head : link, text) < 0)
            break;
        while (*link && count_nodes(head, kTexts) <= kTexts)
            link = &(*link)->next;
    }
    if (going())
        split_matches(joined, strlen(joined), '\t', head);
    call_release_list(&head, kTexts);
}

/* Two equal texts appended: two copies, neither the text given, each
 * whole, writable and apart from the other. */
static void judge_appended(const char *text, size_t length, struct stringlist *first) {
    struct stringlist *second = first->next;
    if (first->text == second->text) {
        fail("two copies of two equal texts", "one copy shared by both");
        first->next = NULL; /* left to the child's end, so that nothing is released twice */
        return;
    }
    if (!copy_matches("an appended copy", text, length, first->text) ||
        !copy_matches("a second appended copy of the same text", text, length, second->text))
        return;
    if (first->text == text || second->text == text) {
        fail("a copy of its own", "the text given");
        return;
    }
    if (!writable(first->text, length) || !writable(second->text, length)) {
        fail("writable copies", "a copy that cannot be written");
        return;
    }
    if (length > 0) {
        first->text[0] = (char)~first->text[0];
        check(second->text[0] == text[0], "two copies of two equal texts", "one copy shared by both");
        first->text[0] = text[0];
    }
}

/* A text appended twice between neighbours, and the list released. */
static void append_step(char *text, size_t length, size_t index, char separator, const void *context) {
    (void)separator;
    (void)context;
    struct Neighbours neighbours;
    struct stringlist *head = NULL;
    neighbours_before(&neighbours, length + 1);
    if (call_append(&head, text) >= 0 && head && call_append(&head->next, text) >= 0) {
        neighbours_check(&neighbours, "an append");
        if (going() && count_nodes(head, 2) == 2)
            judge_appended(text, length, head);
        else if (going())
            fail("two nodes", "another count");
    }
    call_release_list(&head, 2);
    neighbours_check(&neighbours, "a list's release");
    neighbours_release(&neighbours, (unsigned)index);
}

static size_t append_again(const char *text, size_t length) {
    struct stringlist *head = NULL;
    const size_t got = call_append(&head, text) >= 0 && head && head->text ? strnlen(head->text, length + 1) : SIZE_MAX;
    call_release_list(&head, 1);
    return got;
}

static void append_copies(const void *unused) {
    (void)unused;
    judge_again_with(append_again);
    sweep_texts(4, SIZE_MAX, 0, 0, append_step, NULL);
}

static void free_empties_head(const void *unused) {
    (void)unused;
    struct stringlist *head = NULL;
    if (call_append(&head, "one") < 0)
        return;
    call_release_list(&head, 1);
    check(head == NULL, "null", "a node");
}

static void free_accepts_empty(const void *unused) {
    (void)unused;
    struct stringlist *head = NULL;
    call_release_list(&head, 1);
    check(head == NULL, "null", "a node");
}

static const char kWrongFields[] = "the library reads wrong fields, or none, from replies";
static const char kSharedTexts[] = "the library's texts change under it, or are released twice";

const struct Property kListProperties[] = {
    {"split-leaves-text", "stringlist_split leaves the text and the separator unchanged", split_leaves_text, NULL,
     "the library's parses change the caller's reply"},
    {"split-choices", "stringlist_split takes adjacent separators and an empty text", open_choices, NULL,
     "the library crashes on replies with empty fields"},
    {"split-pieces", "stringlist_split gives the pieces of every text, in order and whole", split_in_order, NULL, kWrongFields},
    {"split-copies", "stringlist_split gives each piece as a writable copy of its own", split_copies, NULL, kSharedTexts},
    {"append-succeeds", "stringlist_append_string succeeds with 0 or more", append_succeeds, NULL,
     "the library takes every append for a failure and gives no mail list"},
    {"append-to-empty", "stringlist_append_string makes the first node of an empty head", append_to_empty, NULL,
     "the library gives no mail list"},
    {"append-at-end", "stringlist_append_string appends at the end, also when given the last link", append_at_end, NULL,
     "the library gives mails in the wrong order, or loses them"},
    {"append-copies", "stringlist_append_string appends a writable copy of its own of every text, whole", append_copies, NULL,
     kSharedTexts},
    {"split-long", "stringlist_split gives every piece of a text of up to 200,000 pieces", split_long, NULL, kWrongFields},
    {"append-long", "stringlist_append_string appends up to 200,000 texts through the last link", append_long, NULL,
     "the library loses the mails past a count of its platform's"},
    {"free-empties-head", "stringlist_free empties the head", free_empties_head, NULL, "the library releases its lists twice"},
    {"free-accepts-empty", "stringlist_free accepts an empty head", free_accepts_empty, NULL,
     "the library crashes on replies without mails"},
    {NULL, NULL, NULL, NULL, NULL},
};
