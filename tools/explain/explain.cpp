// SPDX-License-Identifier: MIT
// The command's own reading of the reply formats, step by step, as the
// library's parsers read them.
#include "explain.h"

#include "mail_list.h"
#include "reading.h"
#include "reply_format.h"

#include <stdio.h>
#include <string.h>

namespace explain {
namespace {

using namespace reply_format;
using text::begins_with;

// at must be a view into the reply, since its start becomes the offset; an empty one at the end of
// a piece marks where something is missing.
void reject(Explanation &e, const Reply &reply, const char *step, View at, const char *reason) {
    e.understood = false;
    e.step = step;
    e.offset = reply.at(at);
    snprintf(e.reason, sizeof e.reason, "%s", reason);
}

// The account element: "server:", "port:" and "user:" pieces, split at commas.
bool check_account(Explanation &e, const Reply &reply, View account) {
    static const char *const kPrefixes[kAccountPieces] = {kServerPrefix, kPortPrefix, kUserPrefix};
    static const char *const kReasons[kAccountPieces] = {"the first piece must begin with 'server:'",
                                                         "the second piece must begin with 'port:'",
                                                         "the third piece must begin with 'user:'"};
    View rest = account;
    // Filled piece by piece, so an account refused at its second piece leaves e.server set; the
    // values count only when this returns true.
    View *const values[kAccountPieces] = {&e.server, &e.port, &e.user};
    bool more = true;
    for (int i = 0; i < kAccountPieces; ++i) {
        if (!more) {
            reject(e, reply, "account element", rest, kReasons[i]);
            return false;
        }
        // The last argument is true only for the first cut of a run, here as in the head.
        Cut next = reply.cut(rest, *kAccountSeparator, i == 0);
        if (!begins_with(next.piece, kPrefixes[i])) {
            reject(e, reply, "account element", next.piece, kReasons[i]);
            return false;
        }
        *values[i] = part(next.piece, View(kPrefixes[i]).size());
        rest = next.rest;
        more = next.more;
    }
    // The values are looked into only once all three prefixes have passed, so a refused account
    // never gets this far.
    check_field(e, reply, e.server);
    check_number(e, reply, e.port);
    check_field(e, reply, e.user);
    if (more)
        read_past(e, "further account pieces", reply.at(rest));
    return true;
}

// Decimal conversion of at most `count` bytes from `from`, as the parsers
// read error codes: white space, a sign, digits.
int read_code(View text, size_t from, size_t count) {
    View code = from < text.size() ? part(text, from, count) : View{};
    size_t i = 0;
    while (i < code.size() && is_space(code[i]))
        ++i;
    bool negative = i < code.size() && code[i] == '-';
    if (i < code.size() && (code[i] == '-' || code[i] == '+'))
        ++i;
    int value = 0;
    // '4x5' gives 4 and '-12' gives -12; the limit of count bytes is what bounds value.
    for (; i < code.size() && code[i] >= '0' && code[i] <= '9'; ++i)
        value = value * 10 + (code[i] - '0');
    return negative ? -value : value;
}

// The error form's code, at `at`, and its message; a code that is not three
// digits is read all the same, and the message from its fixed place.
void describe_error(Explanation &e, View text, size_t at, View message, const char *misread) {
    // Does not touch understood, which the overview reader sets after the account check and the
    // body reader leaves false.
    e.error_form = true;
    e.step = "error form";
    e.error_code = read_code(text, at, kCodeBytes);
    e.message = message;
    snprintf(e.reason, sizeof e.reason, "the daemon's error form, code %d", e.error_code);
    // The size is tested before the bytes are indexed. A code such as '-12' is still read as -12,
    // but is noted here as misread.
    if (!(text.size() >= at + kCodeBytes && is_digit(text[at]) && is_digit(text[at + 1]) && is_digit(text[at + 2])))
        read_past(e, misread, at, true);
}

// The account element after the first "\tserver:" of an error form, to the
// end of `element`; says what is missing or wrong when it is not understood.
bool check_error_account(Explanation &e, const Reply &reply, View element, size_t marker) {
    // Has to run after describe_error: it puts e.error_code into a fuller reason that replaces the
    // one written there. With no marker the callers pass an empty element.
    if (marker == npos) {
        e.offset = reply.text.size();
        snprintf(e.reason, sizeof e.reason, "the daemon's error form, code %d, without '\\tserver:'", e.error_code);
        return false;
    }
    // A spare result takes the account check, since reject would overwrite the step 'error form'
    // and the reason; what it read is copied over only on success.
    Explanation checked;
    if (!check_account(checked, reply, element)) {
        e.offset = checked.offset;
        snprintf(e.reason, sizeof e.reason, "the daemon's error form, code %d; account element: %.100s", e.error_code,
                 checked.reason);
        return false;
    }
    e.offset = 0;
    // Kept apart from understood, because a body error is never understood while its account may
    // be.
    e.account_understood = true;
    e.account = element;
    e.server = checked.server;
    e.port = checked.port;
    e.user = checked.user;
    for (int i = 0; i < checked.ignored_count; ++i)
        read_past(e, checked.ignored[i].what, checked.ignored[i].offset, checked.ignored[i].misread);
    return true;
}

void explain_overview_error(Explanation &e, const Reply &reply) {
    View text = reply.text;
    const size_t at = kOverviewMessageAt;
    // The message ends at the next tab; a reply too short to reach it gets an empty message.
    size_t message_end = text.size() > at ? text.find(*kFieldSeparator, at) : npos;
    View message = text.size() > at ? part(text, at, message_end == npos ? npos : message_end - at) : "";
    describe_error(e, text, kOverviewCodeAt, message,
                   "an error code that is not three digits, and a message read from byte 19 on");
    check_field(e, reply, message);
    size_t marker = text.find(kServerMarker);
    // The account ends at the next tab here, unlike in a body error, because a detail may follow
    // it.
    Cut account = reply.cut(part(text, marker == npos ? text.size() : marker + 1), *kFieldSeparator, true);
    if (!check_error_account(e, reply, account.piece, marker))
        return;
    e.understood = true;
    if (account.more) {
        Cut detail = reply.cut(account.rest, *kFieldSeparator, false);
        // Tells an empty detail from none at all. e.message keeps the earlier text, and
        // record_holds compares the library's text with the detail when this is set.
        e.has_detail = true;
        e.detail = detail.piece;
        check_field(e, reply, e.detail);
        if (detail.more)
            read_past(e, "text after the detail", reply.at(detail.rest));
    }
}


void explain_overview(Explanation &e, const Reply &reply) {
    View text = reply.text;
    if (begins_with(text, kOverviewError)) {
        explain_overview_error(e, reply);
        return;
    }
    // The head stops at the list marker, so list text cannot stand in for a missing counter;
    // without a marker the whole reply is the head.
    size_t list = text.find(kListMarker);
    View head = part(text, 0, list);
    static const char *const kHeadReasons[kHeadPieces] = {
        "the first piece must be 'OK'",
        "the second piece must be 'overview'",
        "the third piece, the account element, is missing",
        "the fourth piece must begin with 'number:'",
        "the fifth piece must begin with 'number_new:'",
        "the sixth piece must begin with 'number_marked:'",
    };
    constexpr int kFirstCounter = kHeadPieces - kCounters;
    // Stands for a cut already made, so the first round starts at the front of head.
    Cut next{{}, head, true};
    for (int i = 0; i < kHeadPieces; ++i) {
        if (!next.more) {
            reject(e, reply, "head", next.rest, kHeadReasons[i]);
            return;
        }
        next = reply.cut(next.rest, *kFieldSeparator, i == 0);
        // Only the chosen branch is evaluated, so check_account runs for the third piece alone and
        // fills e directly.
        bool passed = i == 0   ? next.piece == kOk
                      : i == 1 ? next.piece == kOverview
                      : i == 2 ? check_account(e, reply, next.piece)
                               : begins_with(next.piece, kCounterPrefixes[i - kFirstCounter]);
        if (!passed) {
            if (i != 2) // the account check gave its own reason
                reject(e, reply, "head", next.piece, kHeadReasons[i]);
            return;
        }
        if (i >= kFirstCounter)
            e.counters[e.counters_read++] = part(next.piece, View(kCounterPrefixes[i - kFirstCounter]).size());
    }
    e.understood = true;
    // Comes after the loop, so the counters are checked only in a head that was accepted whole.
    for (const View &counter : e.counters)
        check_number(e, reply, counter);
    if (next.more)
        read_past(e, "further head pieces", reply.at(next.rest));
    if (list != npos)
        walk_list(e, reply, part(text, list + kListSectionAt));
}

void explain_body(Explanation &e, const Reply &reply) {
    View text = reply.text;
    if (!begins_with(text, kBodyOk)) {
        if (begins_with(text, kBodyError)) {
            // The message runs from its fixed place to "\tserver:"; a marker
            // that starts sooner leaves it empty.
            size_t start = text.size() < kBodyErrorTextAt ? text.size() : kBodyErrorTextAt;
            size_t marker = text.find(kServerMarker);
            // Without the clamp, a marker before start would make end - start wrap round to a huge
            // length.
            size_t end = marker == npos ? text.size() : marker < start ? start : marker;
            describe_error(e, text, kBodyCodeAt, part(text, start, end - start),
                           "an error code that is not three digits, and a text read from byte 15 on");
            // The account element is not cut at later tabs: it runs to the end.
            check_error_account(e, reply, part(text, marker == npos ? text.size() : marker + 1), marker);
            return;
        }
        // Counts the bytes that agree with the expected start, so the offset names the first that
        // differs: 'OK\tbodyX' gives 7.
        size_t same = 0;
        while (same < text.size() && same < length_of(kBodyOk) && text[same] == kBodyOk[same])
            ++same;
        reject(e, reply, "body", part(text, same), "the reply must begin with 'OK\\tbody\\tserver' or 'ERROR\\tbody\\t'");
        return;
    }
    size_t info = text.find(kInfoMarker, kInfoSearchAt);
    if (info == npos) {
        reject(e, reply, "body", part(text, text.size()), "no '\\tinfo:<_mail><_uid>' after the account");
        return;
    }
    size_t uid = info + length_of(kInfoMarker);
    // Comes before the account check, so a reply that ends here gets this reason even if its
    // account is bad too.
    if (uid == text.size()) {
        reject(e, reply, "body", part(text, uid), "the reply ends right after '\\tinfo:<_mail><_uid>'");
        return;
    }
    if (!check_account(e, reply, part(text, kBodyAccountAt, info - kBodyAccountAt)))
        return;
    // An empty uid passes, since the closing tags may be found at uid itself.
    size_t uid_end = text.find(kUidClose, uid);
    if (uid_end == npos) {
        reject(e, reply, "body", part(text, uid), "no '</_uid></_mail>\\tbody:' after the uid");
        return;
    }
    e.understood = true;
    check_field(e, reply, part(text, uid, uid_end - uid));
}

} // namespace

// Named arrays rather than literals in place, because read_past compares addresses: a kind noted
// from several places needs one address.
const char kAfterNul[] = "the bytes after a NUL byte";
const char kCarriageReturn[] = "a carriage return at the end of a field or of the reply";
const char kNumberFollowed[] = "a number followed by other bytes, read up to them";

void read_past(Explanation &e, const char *what, size_t offset, bool misread) {
    // The first occurrence wins: a later one of the same kind changes neither the offset nor the
    // misread flag.
    for (int i = 0; i < e.ignored_count; ++i)
        if (e.ignored[i].what == what)
            return;
    // Once the array is full, further kinds are dropped and those already noted stay.
    if (e.ignored_count < int(sizeof e.ignored / sizeof e.ignored[0])) {
        const Ignored found = {what, offset, misread};
        e.ignored[e.ignored_count++] = found;
    }
}

// The result holds views into reply, so it must not be used after those bytes are gone.
Explanation explain(View reply, ReplyForm format, Splitting &splitting) {
    Explanation e;
    Reply whole{reply, splitting};
    if (reply.empty()) // nothing to name a first piece of
        reject(e, whole, format == ReplyForm::Overview ? "head" : "body", reply, "empty input");
    else if (format == ReplyForm::Overview)
        explain_overview(e, whole);
    else
        explain_body(e, whole);
    return e;
}

} // namespace explain
