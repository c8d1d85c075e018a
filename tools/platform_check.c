/* SPDX-License-Identifier: MIT */
/*
 * maildparse-platform-check: checks, through the firmware's own functions,
 * each property of the debug allocator, the string lists and the pid-file
 * reader that libmaildparse relies on, then parses a built-in set of replies
 * and compares each record with the one expected and each reply with its
 * original text. Run it on the target against the firmware's libraries.
 *
 * One line per failed property, naming it with what was expected and what
 * came; "note:" lines for what the library leaves to the platform (it is
 * reported, not judged); "N passed, M failed" last. Exit status 0 only when
 * every property holds. No allocation is made to fail: a firmware allocator
 * cannot be told to.
 */
#define _POSIX_C_SOURCE 200809L /* fork, kill, mkstemp in C99 */

#include "firmware_utils.h"
#include "maildparse.h"

#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

static const char kTag[] = "maildparse-platform-check";

static int passed;
static int failed;

/* Counts a property; a failed one is printed with what was expected and what came. */
static void check(int holds, const char *property, const char *expected, const char *got) {
    if (holds) {
        ++passed;
        return;
    }
    ++failed;
    printf("FAILED: %s: expected %s, got %s\n", property, expected, got);
}

static void check_text(const char *property, const char *expected, const char *got) {
    char quoted_expected[1100], quoted_got[1100]; /* a record's description is at most 1024 bytes */
    snprintf(quoted_expected, sizeof quoted_expected, "\"%s\"", expected);
    if (got)
        snprintf(quoted_got, sizeof quoted_got, "\"%s\"", got);
    else
        snprintf(quoted_got, sizeof quoted_got, "null");
    check(got && strcmp(expected, got) == 0, property, quoted_expected, quoted_got);
}

static void note(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    printf("note: ");
    vprintf(format, arguments);
    printf("\n");
    va_end(arguments);
}

static int count_nodes(const struct stringlist *list) {
    int count = 0;
    for (; list; list = list->next)
        ++count;
    return count;
}

/* The pieces of a list as "a|b|c", or "(null)" for a failed split. */
static void join_pieces(const struct stringlist *list, char *out, size_t size) {
    size_t used = 0;
    out[0] = '\0';
    if (!list) {
        snprintf(out, size, "(null)");
        return;
    }
    for (; list && used < size; list = list->next)
        used += (size_t)snprintf(out + used, size - used, "%s%s", list->text, list->next ? "|" : "");
}

static int inside(const char *p, const char *text, size_t length) { return p >= text && p <= text + length; }

/* ---- string lists ---- */

static void check_split(const char *text, const char *separator, const char *expected) {
    char copy[128], got[256], property[160];
    snprintf(copy, sizeof copy, "%s", text);
    struct stringlist *list = stringlist_split(copy, separator);
    join_pieces(list, got, sizeof got);
    snprintf(property, sizeof property, "stringlist_split(\"%s\", \"%s\") gives the pieces in order", text,
             *separator == '\t' ? "\\t" : separator);
    check_text(property, expected, got);
    check(strcmp(copy, text) == 0, "stringlist_split leaves the text unchanged", text, copy);
    int owned = 1, writable = 1;
    for (struct stringlist *node = list; node; node = node->next) {
        owned = owned && node->text && !inside(node->text, copy, strlen(copy));
        if (node->text && node->text[0]) {
            char saved = node->text[0];
            node->text[0] = 'X';
            writable = writable && node->text[0] == 'X';
            node->text[0] = saved;
        }
    }
    check(owned, "stringlist_split gives each piece as a copy of its own", "copies", "a piece inside the text");
    check(writable, "stringlist_split gives writable pieces", "writable", "not writable");
    stringlist_free(&list);
}

static void report_open_choices(void) {
    char text[] = "a,,b";
    char empty[] = "";
    char got[128];
    struct stringlist *list = stringlist_split(text, ",");
    join_pieces(list, got, sizeof got);
    note("left to the platform: adjacent separators in \"a,,b\" give %d piece%s: %s", count_nodes(list),
         count_nodes(list) == 1 ? "" : "s", got);
    stringlist_free(&list);
    list = stringlist_split(empty, ",");
    if (list)
        note("left to the platform: an empty text gives a list of %d piece%s", count_nodes(list),
             count_nodes(list) == 1 ? "" : "s");
    else
        note("left to the platform: an empty text gives no list");
    stringlist_free(&list);
}

static void check_append_and_free(void) {
    struct stringlist *head = NULL;
    char first[] = "first", second[] = "second", third[] = "third";
    check(stringlist_append_string(&head, first) >= 0, "stringlist_append_string succeeds", "0 or more",
          "a negative result");
    check(head && count_nodes(head) == 1, "stringlist_append_string makes the first node of an empty head",
          "one node", head ? "another count" : "an empty head");
    stringlist_append_string(&head, second);
    struct stringlist **tail = &head;
    while (*tail)
        tail = &(*tail)->next;
    stringlist_append_string(tail, third); /* handed the last link, as the library hands it */
    char got[128];
    join_pieces(head, got, sizeof got);
    check_text("stringlist_append_string appends at the end, also when given the last link", "first|second|third",
               got);
    stringlist_free(&head);
    char text[] = "copy";
    stringlist_append_string(&head, text);
    check(head && head->text != text, "stringlist_append_string appends a copy", "a copy", "the text given");
    text[0] = 'C';
    check_text("stringlist_append_string's copy is the node's own", "copy", head ? head->text : NULL);
    stringlist_free(&head);
    check(head == NULL, "stringlist_free empties the head", "null", "a node");
    stringlist_free(&head); /* an empty head is allowed */
    check(head == NULL, "stringlist_free accepts an empty head", "null", "a node");
}

/* ---- the debug allocator ---- */

static void check_allocator(void) {
    char *block = slab_dmalloc(64, kTag, __LINE__);
    check(block != NULL, "slab_dmalloc gives a block", "a block", "null");
    if (block) {
        memset(block, 0x5a, 64);
        check(block[63] == 0x5a, "slab_dmalloc's block is writable", "writable", "not");
        slab_cbcontext_free(block, kTag, __LINE__);
    }
    const char source[] = "hello, world";
    char *three = slab_dstrndup(source, 3, kTag, __LINE__);
    check_text("slab_dstrndup copies exactly n bytes and a terminator", "hel", three);
    if (three)
        slab_cbcontext_free(three, kTag, __LINE__);
    char *none = slab_dstrndup(source, 0, kTag, __LINE__);
    check_text("slab_dstrndup of 0 bytes gives an empty text", "", none);
    if (none)
        slab_cbcontext_free(none, kTag, __LINE__);
    char *empty = slab_dstrdup("", kTag, __LINE__);
    check_text("slab_dstrdup of an empty text gives an empty text", "", empty);
    if (empty)
        slab_cbcontext_free(empty, kTag, __LINE__);
    char *copy = slab_dstrdup(source, kTag, __LINE__);
    check_text("slab_dstrdup copies the text", source, copy);
    check(copy != source, "slab_dstrdup gives a copy", "a copy", "the text given");
    if (copy)
        slab_cbcontext_free(copy, kTag, __LINE__);
}

/* ---- the pid-file reader ---- */

static int write_pid_file(const char *path, long pid) {
    FILE *file = fopen(path, "w");
    if (!file)
        return 0;
    fprintf(file, "%ld\n", pid);
    return fclose(file) == 0;
}

/* A pid that names no process: a child that has ended and been collected. */
static long ended_pid(void) {
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    if (child < 0)
        return -1;
    waitpid(child, NULL, 0);
    return (long)child;
}

static void check_pid_file(void) {
    char path[] = "/tmp/maildparse-platform-check-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        check(0, "pidfile_read: a pid file can be written for the check", "a file in /tmp", "none");
        return;
    }
    close(fd);
    char got[32];
    int result;
    if (write_pid_file(path, (long)getpid())) {
        result = pidfile_read(path);
        snprintf(got, sizeof got, "%d", result);
        check(result > 0, "pidfile_read is positive for a pid file naming a running process", "positive", got);
    }
    long ended = ended_pid();
    if (ended > 0 && write_pid_file(path, ended)) {
        result = pidfile_read(path);
        snprintf(got, sizeof got, "%d", result);
        check(result <= 0, "pidfile_read is not positive for a pid file naming a process that does not run",
              "0 or less", got);
    }
    unlink(path);
    result = pidfile_read(path);
    snprintf(got, sizeof got, "%d", result);
    check(result <= 0, "pidfile_read is not positive for a missing pid file", "0 or less", got);
}

/* ---- the parsers on the platform ---- */

struct ReplyCase {
    const char *name;
    int body; /* parsed with maild_parse_body */
    const char *reply;
    const char *expected;
};

/* Replies whose records do not depend on what the platform chooses for
 * adjacent separators and empty texts: no split meets either. */
static const struct ReplyCase kReplies[] = {
    {"overview with three mails", 0,
     "OK\toverview\tserver:pop.example.org,port:995,user:alice\tnumber:9\tnumber_new:1\tnumber_marked:7\tlist:"
     "<_mail><_from>Bob</_from><_subject>Hi\tthere</_subject><_uid>U1</_uid><_date_sec>1766400000</_date_sec>"
     "<_state>read</_state><_attach>no</_attach></_mail>"
     "<_mail><_from>Carol</_from><_subject>Report</_subject><_uid>U2</_uid><_date_sec>-5</_date_sec>"
     "<_state>new</_state><_attach>yes</_attach>"
     "<_mail><_from>Bot</_from><_subject>Build</_subject><_uid>U3</_uid><_date_sec>4102444800</_date_sec>"
     "<_state>invisible</_state><_attach>mostlikely</_attach>",
     "1 server=pop.example.org port=995 user=alice number=3 new=1 marked=1 error=0 uid=null text=null"
     " [U1 Bob Hi\tthere 1766400000 1 0] [U2 Carol Report -5 0 2] [U3 Bot Build 4102444800 2 1]"},
    {"overview, list stopped at the second mail", 0,
     "OK\toverview\tserver:mx,port:65561,user:u\tnumber:3\tnumber_new:2\tnumber_marked:0\tlist:"
     "<_mail><_from>a</_from><_subject>s</_subject><_uid>1</_uid><_date_sec>1</_date_sec>"
     "<_state>read</_state><_attach>no</_attach><_mail><_from>b</_from><_subject>t<_uid>2</_uid>",
     "1 server=mx port=25 user=u number=1 new=2 marked=1 error=0 uid=null text=null [1 a s 1 1 0]"},
    {"overview counters only", 0,
     "OK\toverview\tserver:imap.example.net,port:110,user:bob\tnumber:12\tnumber_new:2\tnumber_marked:5",
     "1 server=imap.example.net port=110 user=bob number=12 new=2 marked=5 error=0 uid=null text=null"},
    {"overview head without number_new", 0, "OK\toverview\tserver:mx,port:995,user:u1\tnumber:3\tnumber_marked:2",
     "0 server=mx port=995 user=u1 number=3 new=0 marked=0 error=0 uid=null text=null"},
    {"overview account without user", 0, "OK\toverview\tserver:mx,port:995\tnumber:3\tnumber_new:1\tnumber_marked:2",
     "0 server=null port=110 user=null number=0 new=0 marked=0 error=0 uid=null text=null"},
    {"overview error reply with a detail", 0,
     "ERROR\toverview\t503\tServer busy\tserver:pop.example.org,port:110,user:alice\ttry again in 60 s",
     "1 server=pop.example.org port=110 user=alice number=0 new=0 marked=0 error=503 uid=null"
     " text=try again in 60 s"},
    {"overview error reply without an account", 0, "ERROR\toverview\t503\tBusy",
     "0 server=null port=110 user=null number=0 new=0 marked=0 error=503 uid=null text=null"},
    {"body reply", 1,
     "OK\tbody\tserver:pop.example.org,port:995,user:alice\tinfo:<_mail><_uid>UID-1001</_uid></_mail>\tbody:"
     "Hi Alice,\n\nLunch?\tYes.\n",
     "1 server=pop.example.org port=995 user=alice number=0 new=0 marked=0 error=0 uid=UID-1001"
     " text=Hi Alice,\n\nLunch?\tYes.\n"},
    {"body reply without its closing marker", 1, "OK\tbody\tserver:mx,port:995,user:u1\tinfo:<_mail><_uid>42</_uid>",
     "0 server=mx port=995 user=u1 number=0 new=0 marked=0 error=0 uid=null text=null"},
    {"body error reply", 1, "ERROR\tbody\t404\tNo such mail\tserver:pop.example.org,port:995,user:alice",
     "0 server=pop.example.org port=995 user=alice number=0 new=0 marked=0 error=404 uid=null"
     " text=No such mail\tserver:pop.example.org,port:995,user:alice"},
    {"neither form", 0, "hello", "0 server=null port=110 user=null number=0 new=0 marked=0 error=0 uid=null text=null"},
};

static void describe(const maild_polled_acc_content *c, int result, char *out, size_t size) {
    int used = snprintf(out, size, "%d server=%s port=%u user=%s number=%ld new=%ld marked=%ld error=%ld uid=%s text=%s",
                        result, c->server ? c->server : "null", (unsigned)c->port, c->user ? c->user : "null",
                        (long)c->number, (long)c->number_new, (long)c->number_marked, (long)c->error,
                        c->uid ? c->uid : "null", c->text ? c->text : "null");
    for (const maild_overview *m = c->overview; m && used > 0 && (size_t)used < size; m = m->next)
        used += snprintf(out + used, size - (size_t)used, " [%s %s %s %lld %ld %ld]", m->uid, m->from, m->subject,
                         (long long)m->date_sec, (long)m->state, (long)m->attach);
}

static void check_replies(void) {
    for (size_t i = 0; i < sizeof kReplies / sizeof kReplies[0]; ++i) {
        const struct ReplyCase *c = &kReplies[i];
        size_t length = strlen(c->reply);
        char *reply = malloc(length + 1);
        if (!reply) {
            check(0, c->name, "memory for the reply", "none");
            continue;
        }
        memcpy(reply, c->reply, length + 1);
        maild_polled_acc_content content;
        int result = c->body ? maild_parse_body(reply, &content) : maild_parse_overview(reply, &content);
        char got[1024], property[160];
        describe(&content, result, got, sizeof got);
        maild_free_polled_acc_content(&content);
        snprintf(property, sizeof property, "the record of the %s", c->name);
        check_text(property, c->expected, got);
        snprintf(property, sizeof property, "the %s is restored after its parse", c->name);
        check(memcmp(reply, c->reply, length + 1) == 0, property, "the original text", "a changed text");
        free(reply);
    }
}

int main(void) {
    /* A pid file naming this process must be read as running, whatever the
     * caller did with child termination. */
    signal(SIGCHLD, SIG_DFL);
    check_split("a,bb,ccc", ",", "a|bb|ccc");
    check_split("server:mx,port:995,user:u1,x", ",", "server:mx|port:995|user:u1|x");
    check_split("OK\toverview\tserver:mx", "\t", "OK|overview|server:mx");
    check_split("no separator", ",", "no separator");
    report_open_choices();
    check_append_and_free();
    check_allocator();
    check_pid_file();
    check_replies();
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 && fflush(stdout) == 0 ? 0 : 1;
}
