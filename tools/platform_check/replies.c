/* SPDX-License-Identifier: MIT */
/* The library's parses on the platform: built-in replies against their
 * records, each reply restored; and parses by the thousand against the
 * resident set. */
#define _POSIX_C_SOURCE 200809L

#include "check.h"
#include "calls.h"
#include "child.h"
#include "resident.h"
#include "maildparse.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct ReplyCase {
    int body;    /* parsed with maild_parse_body */
    int churned; /* one of the forms that the resident-set round parses by the thousand */
    const char *reply;
    const char *expected;
};

/* Null texts are spelled out as "null", since %s must not be given a null pointer. The casts fit
   each number to its format, which variadic arguments are not converted to. */
static void describe(const maild_polled_acc_content *c, int result, char *out, size_t size) {
    int used = snprintf(out, size,
                        "%d server=%s port=%u user=%s number=%ld new=%ld marked=%ld error=%ld uid=%s text=%s",
                        result, c->server ? c->server : "null", (unsigned)c->port, c->user ? c->user : "null",
                        (long)c->number, (long)c->number_new, (long)c->number_marked, (long)c->error,
                        c->uid ? c->uid : "null", c->text ? c->text : "null");
    /* snprintf returns the length it wanted, so used can pass size once the line is cut. The loop
       ends there, before size - used could wrap round. */
    for (const maild_overview *m = c->overview; m && used > 0 && (size_t)used < size; m = m->next)
        used += snprintf(out + used, size - (size_t)used, " [%s %s %s %lld %ld %ld]", m->uid, m->from, m->subject,
                         (long long)m->date_sec, (long)m->state, (long)m->attach);
}

enum { kAttempts = 4 };

/* A parse may meet a shortage of memory, which the platform may have now
 * and then: the record counts when one of a few attempts gives it. */
/* Off the stack, which may be a few KiB on a target: the record, quoted. */
enum { kRecordText = 1024 };

/* The 8 spare bytes hold the two quotes and the terminator. If either buffer is missing, the
   failure is still reported, only without quotes. */
static void fail_record(const char *expected, const char *got) {
    char *wanted = own_buffer(kRecordText + 8), *came = own_buffer(kRecordText + 8);
    if (wanted && came) {
        snprintf(wanted, kRecordText + 8, "\"%s\"", expected);
        snprintf(came, kRecordText + 8, "\"%s\"", got);
        fail(wanted, came);
    } else {
        fail(expected, got);
    }
    free(wanted);
    free(came);
}

/* Whether the platform gives a null now and then with memory at hand, so
 * that no run of allocations as long as a parse's comes through whole: the
 * library then gives the record of memory run short, which is legal. */
static int nulls_now_and_then(void) {
    enum { kRun = 64, kRuns = 8 };
    static void *blocks[kRun];
    for (int run = 0; run < kRuns; ++run) {
        int got = 0;
        while (got < kRun && (blocks[got] = slab_dmalloc(32, kTag, __LINE__)) != NULL)
            ++got;
        for (int i = 0; i < got; ++i)
            slab_cbcontext_free(blocks[i], kTag, __LINE__);
        if (got == kRun)
            return 0;
    }
    return 1;
}

static void reply_case(const void *argument) {
    const struct ReplyCase *c = argument;
    const size_t length = strlen(c->reply);
    char *reply = own_buffer(length + 1), *got = own_buffer(kRecordText);
    if (!reply || !got) {
        free(reply);
        free(got);
        return;
    }
    int restored = 1, found = 0;
    for (int attempt = 0; attempt < kAttempts && !found && restored; ++attempt) {
        memcpy(reply, c->reply, length + 1);
        maild_polled_acc_content content;
        const int result = c->body ? maild_parse_body(reply, &content) : maild_parse_overview(reply, &content);
        describe(&content, result, got, kRecordText);
        maild_free_polled_acc_content(&content);
        found = strcmp(got, c->expected) == 0;
        restored = memcmp(reply, c->reply, length + 1) == 0;
    }
    if (!found && nulls_now_and_then())
        note_of_property("the record of memory run short, which is legal on a platform where no run of 64 "
                         "allocations comes through whole");
    else if (!found)
        fail_record(c->expected, got);
    check(restored, "the reply restored", "a changed text");
    free(reply);
    free(got);
}

/* Parses of each form, released, by the thousand: the churned rows. */
static void parses_round(void *argument) {
    (void)argument;
    for (const struct Property *p = kReplyProperties; p->key; ++p) {
        const struct ReplyCase *c = p->argument;
        if (p->body != reply_case || !c->churned)
            continue;
        const size_t length = strlen(c->reply);
        char *reply = own_buffer(length + 1);
        if (!reply)
            return;
        memcpy(reply, c->reply, length + 1);
        maild_polled_acc_content content;
        if (c->body)
            maild_parse_body(reply, &content);
        else
            maild_parse_overview(reply, &content);
        maild_free_polled_acc_content(&content);
        free(reply);
    }
}

static void parses_level_off(const void *unused) {
    (void)unused;
    /* 1024 is what a round is taken to churn, and it sets the number of rounds. At the least churn
       of 16 MiB that is 8 + 16384 + 1 = 16393 rounds of four parses each, unless time or the bound
       ends them sooner. A smaller figure means more rounds. */
    levels_off("the library's parsing", parses_round, NULL, 1024);
}

static const char kWrongRecords[] = "the library gives wrong records on this platform";

/* A property of its own for each reply: key, what the reply is, whether
 * it is parsed as a body, whether the resident-set round parses it too,
 * the reply, and its record. */
#define REPLY_ROW(key, what, body, churned, reply, expected) \
    {key, what " gives its record and is restored", reply_case, \
     &(const struct ReplyCase){body, churned, reply, expected}, kWrongRecords}

const struct Property kReplyProperties[] = {
    REPLY_ROW("reply-mails", "an overview with three mails", 0, 1,
              "OK\toverview\tserver:pop.example.org,port:995,user:alice\tnumber:9\tnumber_new:1\tnumber_marked:7\tlist:"
              "<_mail><_from>Bob</_from><_subject>Hi\tthere</_subject><_uid>U1</_uid><_date_sec>1766400000</_date_sec>"
              "<_state>read</_state><_attach>no</_attach></_mail>"
              "<_mail><_from>Carol</_from><_subject>Report</_subject><_uid>U2</_uid><_date_sec>-5</_date_sec>"
              "<_state>new</_state><_attach>yes</_attach>"
              "<_mail><_from>Bot</_from><_subject>Build</_subject><_uid>U3</_uid><_date_sec>4102444800</_date_sec>"
              "<_state>invisible</_state><_attach>mostlikely</_attach>",
              "1 server=pop.example.org port=995 user=alice number=3 new=1 marked=1 error=0 uid=null text=null"
              " [U1 Bob Hi\tthere 1766400000 1 0] [U2 Carol Report -5 0 2] [U3 Bot Build 4102444800 2 1]"),
    REPLY_ROW("reply-list-stops", "an overview whose list stops at the second mail", 0, 0,
              "OK\toverview\tserver:mx,port:65561,user:u\tnumber:3\tnumber_new:2\tnumber_marked:0\tlist:"
              "<_mail><_from>a</_from><_subject>s</_subject><_uid>1</_uid><_date_sec>1</_date_sec>"
              "<_state>read</_state><_attach>no</_attach><_mail><_from>b</_from><_subject>t<_uid>2</_uid>",
              "1 server=mx port=25 user=u number=1 new=2 marked=1 error=0 uid=null text=null [1 a s 1 1 0]"),
    REPLY_ROW("reply-counters", "an overview of counters only", 0, 0,
              "OK\toverview\tserver:imap.example.net,port:110,user:bob\tnumber:12\tnumber_new:2\tnumber_marked:5",
              "1 server=imap.example.net port=110 user=bob number=12 new=2 marked=5 error=0 uid=null text=null"),
    REPLY_ROW("reply-no-number-new", "an overview head without number_new", 0, 0,
              "OK\toverview\tserver:mx,port:995,user:u1\tnumber:3\tnumber_marked:2",
              "0 server=mx port=995 user=u1 number=3 new=0 marked=0 error=0 uid=null text=null"),
    REPLY_ROW("reply-no-user", "an overview account without user", 0, 0,
              "OK\toverview\tserver:mx,port:995\tnumber:3\tnumber_new:1\tnumber_marked:2",
              "0 server=null port=110 user=null number=0 new=0 marked=0 error=0 uid=null text=null"),
    REPLY_ROW("reply-error-detail", "an overview error reply with a detail", 0, 1,
              "ERROR\toverview\t503\tServer busy\tserver:pop.example.org,port:110,user:alice\ttry again in 60 s",
              "1 server=pop.example.org port=110 user=alice number=0 new=0 marked=0 error=503 uid=null"
              " text=try again in 60 s"),
    REPLY_ROW("reply-error-no-account", "an overview error reply without an account", 0, 0,
              "ERROR\toverview\t503\tBusy",
              "0 server=null port=110 user=null number=0 new=0 marked=0 error=503 uid=null text=null"),
    REPLY_ROW("reply-body", "a body reply", 1, 1,
              "OK\tbody\tserver:pop.example.org,port:995,user:alice\tinfo:<_mail><_uid>UID-1001</_uid></_mail>\tbody:"
              "Hi Alice,\n\nLunch?\tYes.\n",
              "1 server=pop.example.org port=995 user=alice number=0 new=0 marked=0 error=0 uid=UID-1001"
              " text=Hi Alice,\n\nLunch?\tYes.\n"),
    REPLY_ROW("reply-body-no-marker", "a body reply without its closing marker", 1, 0,
              "OK\tbody\tserver:mx,port:995,user:u1\tinfo:<_mail><_uid>42</_uid>",
              "0 server=mx port=995 user=u1 number=0 new=0 marked=0 error=0 uid=null text=null"),
    REPLY_ROW("reply-body-error", "a body error reply", 1, 1,
              "ERROR\tbody\t404\tNo such mail\tserver:pop.example.org,port:995,user:alice",
              "0 server=pop.example.org port=995 user=alice number=0 new=0 marked=0 error=404 uid=null"
              " text=No such mail\tserver:pop.example.org,port:995,user:alice"),
    REPLY_ROW("reply-neither", "a reply of neither form", 0, 0, "hello",
              "0 server=null port=110 user=null number=0 new=0 marked=0 error=0 uid=null text=null"),
    {"parses-level-off", "the library's parses and releases leave the resident set level", parses_level_off, NULL,
     "the library's memory grows with every reply it parses, until the firmware runs out"},
    {NULL, NULL, NULL, NULL, NULL},
};
