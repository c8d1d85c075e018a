// SPDX-License-Identifier: MIT
// The command's own reading of the reply formats, step by step, as the
// library's parsers read them.
#include "explain.h"

#include "probe.h"
#include "reply_format.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace explain {
namespace {

using namespace reply_format;
using text::begins_with;
using text::part;
const size_t npos = View::npos;

// The piece of text up to the next separator, and the rest after it.
struct Cut {
    View piece;
    View rest;
    bool more; // a separator followed the piece
};

// The reply with its absolute offsets: every view below is a part of it.
struct Reply {
    View text;
    Splitting &splitting;
    size_t at(View part) const { return size_t(part.data() - text.data()); }

    // The next piece of a split, as the platform gives it: `first` is the
    // piece before the split's first separator, which is never dropped, nor
    // is an empty piece at the end.
    Cut cut(View text_left, char separator, bool first) const {
        if (!first && !text_left.empty() && text_left[0] == separator) {
            if (splitting == Splitting::Unknown)
                splitting = probe_splitting();
            if (splitting == Splitting::DropEmptyBetween)
                while (!text_left.empty() && text_left[0] == separator)
                    text_left.remove_prefix(1);
        }
        size_t end = text_left.find(separator);
        if (end == npos)
            return {text_left, part(text_left, text_left.size()), false};
        return {part(text_left, 0, end), part(text_left, end + 1), true};
    }
};

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A field as the library copies it: a carriage return at its end stays in
// the record, where CRLF line ends leave one.
void check_field(Explanation &e, const Reply &reply, View value) {
    if (!value.empty() && value[value.size() - 1] == '\r')
        read_past(e, kCarriageReturn, reply.at(value) + value.size() - 1, true);
}

// A number as the library reads it: white space, a sign, digits, and a
// stop at any other byte; bytes after the digits, but a final carriage
// return, are read differently than written.
void check_number(Explanation &e, const Reply &reply, View value) {
    check_field(e, reply, value);
    size_t i = 0;
    while (i < value.size() && is_space(value[i]))
        ++i;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        ++i;
    while (i < value.size() && is_digit(value[i]))
        ++i;
    if (i < value.size() && !(i + 1 == value.size() && value[i] == '\r'))
        read_past(e, kNumberFollowed, reply.at(value) + i, true);
}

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
    View *const values[kAccountPieces] = {&e.server, &e.port, &e.user};
    bool more = true;
    for (int i = 0; i < kAccountPieces; ++i) {
        if (!more) {
            reject(e, reply, "account element", rest, kReasons[i]);
            return false;
        }
        Cut next = reply.cut(rest, *kAccountSeparator, i == 0);
        if (!begins_with(next.piece, kPrefixes[i])) {
            reject(e, reply, "account element", next.piece, kReasons[i]);
            return false;
        }
        *values[i] = part(next.piece, View(kPrefixes[i]).size());
        rest = next.rest;
        more = next.more;
    }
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
    for (; i < code.size() && code[i] >= '0' && code[i] <= '9'; ++i)
        value = value * 10 + (code[i] - '0');
    return negative ? -value : value;
}

// The error form's code, at `at`, and its message; a code that is not three
// digits is read all the same, and the message from its fixed place.
void describe_error(Explanation &e, View text, size_t at, View message, const char *misread) {
    e.error_form = true;
    e.step = "error form";
    e.error_code = read_code(text, at, kCodeBytes);
    e.message = message;
    snprintf(e.reason, sizeof e.reason, "the daemon's error form, code %d", e.error_code);
    if (!(text.size() >= at + kCodeBytes && is_digit(text[at]) && is_digit(text[at + 1]) && is_digit(text[at + 2])))
        read_past(e, misread, at, true);
}

// The account element after the first "\tserver:" of an error form, to the
// end of `element`; says what is missing or wrong when it is not understood.
bool check_error_account(Explanation &e, const Reply &reply, View element, size_t marker) {
    if (marker == npos) {
        e.offset = reply.text.size();
        snprintf(e.reason, sizeof e.reason, "the daemon's error form, code %d, without '\\tserver:'", e.error_code);
        return false;
    }
    Explanation checked;
    if (!check_account(checked, reply, element)) {
        e.offset = checked.offset;
        snprintf(e.reason, sizeof e.reason, "the daemon's error form, code %d; account element: %.100s", e.error_code,
                 checked.reason);
        return false;
    }
    e.offset = 0;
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
    size_t message_end = text.size() > at ? text.find(*kFieldSeparator, at) : npos;
    View message = text.size() > at ? part(text, at, message_end == npos ? npos : message_end - at) : "";
    describe_error(e, text, kOverviewCodeAt, message,
                   "an error code that is not three digits, and a message read from byte 19 on");
    check_field(e, reply, message);
    size_t marker = text.find(kServerMarker);
    Cut account = reply.cut(part(text, marker == npos ? text.size() : marker + 1), *kFieldSeparator, true);
    if (!check_error_account(e, reply, account.piece, marker))
        return;
    e.understood = true;
    if (account.more) {
        Cut detail = reply.cut(account.rest, *kFieldSeparator, false);
        e.has_detail = true;
        e.detail = detail.piece;
        check_field(e, reply, e.detail);
        if (detail.more)
            read_past(e, "text after the detail", reply.at(detail.rest));
    }
}

// The mail tags with their lengths, measured by the compiler: the walk
// compares them at every field of every mail.
constexpr size_t measured(const char *text, size_t n = 0) { return text[n] ? measured(text, n + 1) : n; }
constexpr size_t kOpenSize[kMailFields] = {measured(kFieldTags[0].open), measured(kFieldTags[1].open),
                                           measured(kFieldTags[2].open), measured(kFieldTags[3].open),
                                           measured(kFieldTags[4].open), measured(kFieldTags[5].open)};
constexpr size_t kMailTagSize = length_of(kMailTag);
constexpr bool tags_fit_from(int field) {
    return field == kMailFields || (kOpenSize[field] >= 4 && kOpenSize[field] + 1 <= 16 && tags_fit_from(field + 1));
}
static_assert(tags_fit_from(0) && kMailTagSize >= 4 && kMailTagSize <= 16, "holds_at compares tags of 4 to 16 bytes");

template <typename Word> inline Word word_at(const char *p) {
    Word w;
    memcpy(&w, p, sizeof w);
    return w;
}

// Whether `text` holds the tag at `at`. Every tag has 4 to 16 bytes, so two
// overlapping loads of its first and last bytes compare it whole: the walk
// compares a tag at every field, where a call to memcmp costs more.
inline bool holds_at(View text, size_t at, const char *tag, size_t size) {
    if (text.size() - at < size)
        return false;
    const char *p = text.data() + at;
    if (size >= 8)
        return word_at<uint64_t>(p) == word_at<uint64_t>(tag) &&
               word_at<uint64_t>(p + size - 8) == word_at<uint64_t>(tag + size - 8);
    if (size >= 4)
        return word_at<uint32_t>(p) == word_at<uint32_t>(tag) &&
               word_at<uint32_t>(p + size - 4) == word_at<uint32_t>(tag + size - 4);
    for (size_t i = 0; i < size; ++i) // a shorter text, the rest of a reply cut inside a tag
        if (p[i] != tag[i])
            return false;
    return true;
}

// The next "<_mail>" from `from`, or the reply's end: where the library cuts
// the list's pieces. With `close`, a closing tag before it is found instead,
// in the same pass: a closing tag begins "</" and "<_mail>" begins "<_", so
// the byte after each '<' tells which one can stand there, and neither can
// overlap the other.
struct Found {
    size_t at;     // the closing tag, or npos
    size_t cut;    // the next "<_mail>", or the reply's end; meaningful when at is npos
};
Found find_close_or_cut(View text, size_t from, const char *close, size_t close_size) {
    const char *const data = text.data();
    for (size_t at = from; at < text.size();) {
        const void *lt = memchr(data + at, '<', text.size() - at);
        if (!lt)
            break;
        at = size_t(static_cast<const char *>(lt) - data);
        if (close && holds_at(text, at, close, close_size))
            return {at, npos};
        if (holds_at(text, at, kMailTag, kMailTagSize))
            return {npos, at};
        ++at;
    }
    return {npos, text.size()};
}

// Why a mail's opening tag `field` is not at `at`; the cut of its piece is
// `cut`. A reply that ends inside the tag was cut there, and says so.
void stop_at_opening(Explanation &e, View text, int field, size_t at, size_t cut) {
    const View open(kFieldTags[field].open, kOpenSize[field]);
    const bool ends_in_tag = cut == text.size() && holds_at(open, 0, text.data() + at, text.size() - at);
    e.stopped_offset = ends_in_tag ? text.size() : at;
    if (field == 0 && at == cut)
        snprintf(e.stop_reason, sizeof e.stop_reason, "%s", "the piece is empty");
    else if (at == cut || ends_in_tag)
        snprintf(e.stop_reason, sizeof e.stop_reason, "the opening tag '%.12s' is missing", kFieldTags[field].open);
    else if (field == 0)
        snprintf(e.stop_reason, sizeof e.stop_reason, "%s", "the piece must begin with '<_from>'");
    else
        snprintf(e.stop_reason, sizeof e.stop_reason, "text between '%.13s' and '%.12s'", kFieldTags[field - 1].close,
                 kFieldTags[field].open);
}

// A field without its closing tag was cut when its piece runs to the
// reply's end and no opening tag of a later field follows; otherwise the
// tag is missing from a reply that goes on.
bool cut_inside_field(View text, int field, size_t at, size_t cut) {
    if (cut != text.size())
        return false;
    const View rest = part(text, at);
    for (int later = field + 1; later < kMailFields; ++later)
        if (rest.find(View(kFieldTags[later].open, kOpenSize[later])) != npos)
            return false;
    return true;
}

// Checks the mail whose piece starts at `at`, and what its fields hold;
// false with the reason and its offset when it ends the walk. `cut` is
// where its piece ends: the next "<_mail>", or the reply's end.
bool check_mail(const Reply &reply, size_t at, Explanation &e, size_t &cut) {
    const View text = reply.text;
    View date, ends_with_cr; // judged once the mail is taken
    for (int i = 0; i < kMailFields; ++i) {
        if (!holds_at(text, at, kFieldTags[i].open, kOpenSize[i])) {
            cut = find_close_or_cut(text, at, nullptr, 0).cut;
            stop_at_opening(e, text, i, at, cut);
            return false;
        }
        at += kOpenSize[i];
        const char *close_tag = kFieldTags[i].close;
        const Found close = find_close_or_cut(text, at, close_tag, kOpenSize[i] + 1);
        if (close.at == npos) {
            cut = close.cut;
            e.stopped_offset = cut_inside_field(text, i, at, cut) ? cut : at;
            snprintf(e.stop_reason, sizeof e.stop_reason, "the closing tag '%.13s' is missing", close_tag);
            return false;
        }
        if (i == kDate)
            date = part(text, at, close.at - at);
        else if (close.at > at && text[close.at - 1] == '\r' && ends_with_cr.empty())
            ends_with_cr = part(text, at, close.at - at);
        at = close.at + kOpenSize[i] + 1;
    }
    check_field(e, reply, ends_with_cr);
    check_number(e, reply, date);
    cut = find_close_or_cut(text, at, nullptr, 0).cut;
    View after = part(text, at, cut - at);
    if (after == "\r" && at + 1 == text.size()) // the reply's last byte
        read_past(e, kCarriageReturn, at);
    else if (!after.empty())
        read_past(e, "text after a mail's '</_attach>'", at);
    return true;
}

void walk_list(Explanation &e, const Reply &reply, View section) {
    e.has_list = true;
    size_t at = reply.at(section) + kMailTagSize;
    for (long mail = 1;; ++mail) {
        size_t cut = npos;
        if (!check_mail(reply, at, e, cut)) {
            // A final empty piece is how a section ends with "<_mail>".
            e.list_stopped = at != reply.text.size();
            e.stopped_mail = mail;
            return;
        }
        ++e.mails_taken;
        if (cut == reply.text.size())
            return;
        at = cut + kMailTagSize;
    }
}

void explain_overview(Explanation &e, const Reply &reply) {
    View text = reply.text;
    if (begins_with(text, kOverviewError)) {
        explain_overview_error(e, reply);
        return;
    }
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
    Cut next{{}, head, true};
    for (int i = 0; i < kHeadPieces; ++i) {
        if (!next.more) {
            reject(e, reply, "head", next.rest, kHeadReasons[i]);
            return;
        }
        next = reply.cut(next.rest, *kFieldSeparator, i == 0);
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
            size_t end = marker == npos ? text.size() : marker < start ? start : marker;
            describe_error(e, text, kBodyCodeAt, part(text, start, end - start),
                           "an error code that is not three digits, and a text read from byte 15 on");
            // The account element is not cut at later tabs: it runs to the end.
            check_error_account(e, reply, part(text, marker == npos ? text.size() : marker + 1), marker);
            return;
        }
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
    if (uid == text.size()) {
        reject(e, reply, "body", part(text, uid), "the reply ends right after '\\tinfo:<_mail><_uid>'");
        return;
    }
    if (!check_account(e, reply, part(text, kBodyAccountAt, info - kBodyAccountAt)))
        return;
    size_t uid_end = text.find(kUidClose, uid);
    if (uid_end == npos) {
        reject(e, reply, "body", part(text, uid), "no '</_uid></_mail>\\tbody:' after the uid");
        return;
    }
    e.understood = true;
    check_field(e, reply, part(text, uid, uid_end - uid));
}

} // namespace

const char kAfterNul[] = "the bytes after a NUL byte";
const char kCarriageReturn[] = "a carriage return at the end of a field or of the reply";
const char kNumberFollowed[] = "a number followed by other bytes, read up to them";

void read_past(Explanation &e, const char *what, size_t offset, bool misread) {
    for (int i = 0; i < e.ignored_count; ++i)
        if (e.ignored[i].what == what)
            return;
    if (e.ignored_count < int(sizeof e.ignored / sizeof e.ignored[0])) {
        const Ignored found = {what, offset, misread};
        e.ignored[e.ignored_count++] = found;
    }
}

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
