/*
 * Decides whether a daemon reply has the overview or the body form and, when it does not, finds
 * the byte and the reason. explain picks one of two readers, which take the reply in a fixed order
 * and return at the first check that fails, so the reason belongs to that check alone. The helpers
 * fill one Explanation in place and turn pieces back into offsets through Reply. That works only
 * while each measured piece is a view into the reply, even an empty one; the message handed back
 * points there too.
 */
#include "explain.h"

#include <cstdio>

namespace explain {
namespace {

using std::string_view;
constexpr size_t npos = string_view::npos;

// 14 bytes long, so with a tab after it the code stands at bytes 15 to 17 and, past one more tab,
// the message starts at 19.
constexpr string_view kOverviewError = "ERROR\toverview";
constexpr string_view kListMarker = "\tlist:<_mail>";
constexpr string_view kMailTag = "<_mail>";
constexpr string_view kServerMarker = "\tserver:";
constexpr string_view kBodyOk = "OK\tbody\tserver";
constexpr string_view kBodyError = "ERROR\tbody\t";
constexpr string_view kInfoMarker = "\tinfo:<_mail><_uid>";
constexpr string_view kClosingMarker = "</_uid></_mail>\tbody:";

// The reply with its absolute offsets: every view below is a part of it.
struct Reply {
    string_view text;
    size_t at(string_view part) const { return size_t(part.data() - text.data()); }
};

// The piece of text up to the next separator, and the rest after it.
struct Cut {
    string_view piece;
    string_view rest;
    bool more; // a separator followed the piece
};

// Only more tells 'a' from 'a,': both give the piece 'a' and an empty rest, but in the second a
// separator was read.
Cut cut(string_view text, char separator) {
    size_t end = text.find(separator);
    // The empty rest is taken from the end of text rather than left null, so that Reply::at can
    // still give its offset.
    if (end == npos)
        return {text, text.substr(text.size()), false};
    return {text.substr(0, end), text.substr(end + 1), true};
}

void reject(Explanation &e, const Reply &reply, const char *step, string_view at, const char *reason) {
    e.understood = false;
    e.step = step;
    e.offset = reply.at(at);
    std::snprintf(e.reason, sizeof e.reason, "%s", reason);
}

// Keeps the first place of each kind of text that was read past.
void ignore(Explanation &e, const char *what, size_t offset) {
    // Kinds are compared by address, not by letters, so a kind must be passed as the same literal
    // each time.
    for (int i = 0; i < e.ignored_count; ++i)
        if (e.ignored[i].what == what)
            return;
    // Three slots hold what one reply can gather at most: further account pieces, further head
    // pieces and text after a mail.
    if (e.ignored_count < 3)
        e.ignored[e.ignored_count++] = {what, offset};
}

// The account element: "server:", "port:" and "user:" pieces, split at commas.
bool check_account(Explanation &e, const Reply &reply, string_view account) {
    static const char *const kPrefixes[] = {"server:", "port:", "user:"};
    static const char *const kReasons[] = {"the first piece must begin with 'server:'",
                                           "the second piece must begin with 'port:'",
                                           "the third piece must begin with 'user:'"};
    string_view rest = account;
    bool more = true;
    for (int i = 0; i < 3; ++i) {
        // With 'server:a' alone, the second round finds nothing left and points at the end of the
        // account, where the port is missing.
        if (!more) {
            reject(e, reply, "account element", rest, kReasons[i]);
            return false;
        }
        Cut next = cut(rest, ',');
        if (!next.piece.starts_with(kPrefixes[i])) {
            reject(e, reply, "account element", next.piece, kReasons[i]);
            return false;
        }
        rest = next.rest;
        more = next.more;
    }
    if (more)
        ignore(e, "further account pieces", reply.at(rest));
    return true;
}

// Decimal conversion of at most `count` bytes from `from`, as the parsers
// read error codes: white space, a sign, digits.
int read_code(string_view text, size_t from, size_t count) {
    // substr throws when its start lies past the end, so a reply that stops before its code is
    // given an empty code, read as 0.
    string_view code = from < text.size() ? text.substr(from, count) : string_view{};
    size_t i = 0;
    while (i < code.size() && (code[i] == ' ' || (code[i] >= '\t' && code[i] <= '\r')))
        ++i;
    bool negative = i < code.size() && code[i] == '-';
    if (i < code.size() && (code[i] == '-' || code[i] == '+'))
        ++i;
    // Reading ends at the first byte that is no digit: '4x5' gives 4 and '-12' gives -12. The
    // callers allow three bytes, so the value cannot overflow.
    int value = 0;
    for (; i < code.size() && code[i] >= '0' && code[i] <= '9'; ++i)
        value = value * 10 + (code[i] - '0');
    return negative ? -value : value;
}

// Leaves understood alone: the overview reader sets it once the account passes, while the body
// reader returns an error reply as not understood.
void describe_error(Explanation &e, int code, string_view message) {
    e.error_form = true;
    e.step = "error form";
    e.error_code = code;
    e.message = message;
    std::snprintf(e.reason, sizeof e.reason, "the daemon's error form, code %d", code);
}

void explain_overview_error(Explanation &e, const Reply &reply) {
    string_view text = reply.text;
    size_t message_end = text.size() > 19 ? text.find('\t', 19) : npos;
    string_view message = text.size() > 19 ? text.substr(19, message_end == npos ? npos : message_end - 19) : "";
    describe_error(e, read_code(text, 15, 3), message);
    size_t marker = text.find(kServerMarker);
    if (marker == npos) {
        e.offset = text.size();
        std::snprintf(e.reason, sizeof e.reason, "the daemon's error form, code %d, without '\\tserver:'",
                      e.error_code);
        return;
    }
    Cut account = cut(text.substr(marker + 1), '\t');
    e.offset = 0;
    // check_account writes into a spare result, because its reject would replace the step 'error
    // form' and the reason already in e.
    Explanation checked;
    if (!check_account(checked, reply, account.piece)) {
        e.offset = checked.offset;
        // Cutting the inner reason at 100 characters keeps the sentence within the 160 bytes of
        // reason: at most 52 come before it, 152 in all.
        std::snprintf(e.reason, sizeof e.reason, "the daemon's error form, code %d; account element: %.100s",
                      e.error_code, checked.reason);
        return;
    }
    e.understood = true;
    for (int i = 0; i < checked.ignored_count; ++i)
        ignore(e, checked.ignored[i].what, checked.ignored[i].offset);
    if (account.more) {
        Cut detail = cut(account.rest, '\t');
        // A field after the account takes the place of the message read from byte 19, even when
        // that field is empty.
        e.message = detail.piece;
        if (detail.more)
            ignore(e, "text after the detail", reply.at(detail.rest));
    }
}

struct Field {
    string_view open;
    string_view close;
};

// check_mail demands the fields in this order with nothing between them, and its loop bound of 6
// must follow this table.
constexpr Field kFields[] = {
    {"<_from>", "</_from>"},         {"<_subject>", "</_subject>"}, {"<_uid>", "</_uid>"},
    {"<_date_sec>", "</_date_sec>"}, {"<_state>", "</_state>"},     {"<_attach>", "</_attach>"},
};

// Checks one mail piece; false with the reason and its offset when it ends the walk.
bool check_mail(string_view piece, const Reply &reply, Explanation &e) {
    size_t at = 0;
    for (size_t i = 0; i < 6; ++i) {
        const Field &field = kFields[i];
        string_view rest = piece.substr(at);
        if (!rest.starts_with(field.open)) {
            e.stopped_offset = reply.at(rest);
            if (i == 0)
                std::snprintf(e.stop_reason, sizeof e.stop_reason, "%s",
                              piece.empty() ? "the piece is empty" : "the piece must begin with '<_from>'");
            else if (rest.empty())
                std::snprintf(e.stop_reason, sizeof e.stop_reason, "the opening tag '%.*s' is missing",
                              int(field.open.size()), field.open.data());
            else
                std::snprintf(e.stop_reason, sizeof e.stop_reason, "text between '%.*s' and '%.*s'",
                              int(kFields[i - 1].close.size()), kFields[i - 1].close.data(),
                              int(field.open.size()), field.open.data());
            return false;
        }
        at += field.open.size();
        // The first closing tag after the opening one ends the field, so a value may hold other
        // fields' tags but not its own closing tag.
        size_t close = piece.find(field.close, at);
        if (close == npos) {
            e.stopped_offset = reply.at(piece.substr(at));
            std::snprintf(e.stop_reason, sizeof e.stop_reason, "the closing tag '%.*s' is missing",
                          int(field.close.size()), field.close.data());
            return false;
        }
        at = close + field.close.size();
    }
    if (at < piece.size())
        ignore(e, "text after a mail's '</_attach>'", reply.at(piece.substr(at)));
    return true;
}

void walk_list(Explanation &e, const Reply &reply, string_view section) {
    e.has_list = true;
    string_view rest = section.substr(kMailTag.size());
    for (long mail = 1;; ++mail) {
        size_t next = rest.find(kMailTag);
        string_view piece = rest.substr(0, next);
        bool last = next == npos;
        // '<_mail>A<_mail>' gives the piece A and then an empty last one: stopped_mail becomes 2,
        // yet list_stopped stays false. An empty piece with more mails behind it does count as a
        // stop.
        if (!check_mail(piece, reply, e)) {
            // A final empty piece is how a section ends with "<_mail>".
            e.list_stopped = !(last && piece.empty());
            e.stopped_mail = mail;
            return;
        }
        ++e.mails_taken;
        if (last)
            return;
        rest = rest.substr(next + kMailTag.size());
    }
}

void explain_overview(Explanation &e, const Reply &reply) {
    string_view text = reply.text;
    if (text.starts_with(kOverviewError)) {
        explain_overview_error(e, reply);
        return;
    }
    // The head ends at the list marker, so the counters are looked for only before it; with no
    // marker the head is the whole reply.
    size_t list = text.find(kListMarker);
    string_view head = text.substr(0, list);
    static const char *const kHeadReasons[] = {
        "the first piece must be 'OK'",
        "the second piece must be 'overview'",
        "the third piece, the account element, is missing",
        "the fourth piece must begin with 'number:'",
        "the fifth piece must begin with 'number_new:'",
        "the sixth piece must begin with 'number_marked:'",
    };
    static const char *const kCounterPrefixes[] = {"number:", "number_new:", "number_marked:"};
    Cut next{{}, head, true};
    for (int i = 0; i < 6; ++i) {
        if (!next.more) {
            reject(e, reply, "head", next.rest, kHeadReasons[i]);
            return;
        }
        next = cut(next.rest, '\t');
        bool passed = i == 0   ? next.piece == "OK"
                      : i == 1 ? next.piece == "overview"
                      : i == 2 ? check_account(e, reply, next.piece)
                               : next.piece.starts_with(kCounterPrefixes[i - 3]);
        if (!passed) {
            if (i != 2) // the account check gave its own reason
                reject(e, reply, "head", next.piece, kHeadReasons[i]);
            return;
        }
    }
    // The head alone decides the verdict: a list that stops early leaves fewer mails_taken, but
    // this stays true.
    e.understood = true;
    if (next.more)
        ignore(e, "further head pieces", reply.at(next.rest));
    // '\tlist:' is 6 bytes, so the section starts at its '<_mail>' tag, which walk_list strips
    // without checking.
    if (list != npos)
        walk_list(e, reply, text.substr(list + 6));
}

void explain_body(Explanation &e, const Reply &reply) {
    string_view text = reply.text;
    if (!text.starts_with(kBodyOk)) {
        if (text.starts_with(kBodyError)) {
            // The message runs from byte 15 to "\tserver:"; a marker that
            // starts sooner leaves it empty.
            size_t start = text.size() < 15 ? text.size() : 15;
            size_t end = text.find(kServerMarker);
            // In 'ERROR\tbody\tserver:a' the marker starts at 10, before 15, so end becomes 15 and
            // the length 0 instead of wrapping round.
            end = end == npos ? text.size() : end < start ? start : end;
            describe_error(e, read_code(text, 11, 3), text.substr(start, end - start));
            e.offset = 0;
            return;
        }
        // Finds where the reply leaves the expected 'OK\tbody\tserver': 'OK\tbodyX' gives the
        // offset 7.
        size_t same = 0;
        while (same < text.size() && same < kBodyOk.size() && text[same] == kBodyOk[same])
            ++same;
        reject(e, reply, "body", text.substr(same), "the reply must begin with 'OK\\tbody\\tserver' or 'ERROR\\tbody\\t'");
        return;
    }
    size_t info = text.find(kInfoMarker, 9);
    if (info == npos) {
        reject(e, reply, "body", text.substr(text.size()), "no '\\tinfo:<_mail><_uid>' after the account");
        return;
    }
    size_t uid = info + kInfoMarker.size();
    if (uid == text.size()) {
        reject(e, reply, "body", text.substr(uid), "the reply ends right after '\\tinfo:<_mail><_uid>'");
        return;
    }
    // The account starts at byte 8 and runs to the marker. It is split at commas alone, so a tab
    // inside it belongs to its piece.
    if (!check_account(e, reply, text.substr(8, info - 8)))
        return;
    // Checked last, so a bad account is reported before a missing end of the uid; the body text
    // itself is not looked at.
    if (text.find(kClosingMarker, uid) == npos) {
        reject(e, reply, "body", text.substr(uid), "no '</_uid></_mail>\\tbody:' after the uid");
        return;
    }
    e.understood = true;
}

} // namespace

Explanation explain(std::string_view reply, Parser parser) {
    Explanation e;
    Reply whole{reply};
    if (parser == Parser::Overview)
        explain_overview(e, whole);
    else
        explain_body(e, whole);
    return e;
}

} // namespace explain
