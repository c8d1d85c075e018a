// SPDX-License-Identifier: MIT
// maildparse: command-line front end of libmaildparse, for debugging replies
// by hand, in scripts and on a target. It parses one reply, or a capture of
// many replies one after the other, in place in one buffer that grows to the
// largest reply; output goes through fixed buffers, so nothing but the input
// and the library allocates, and every write is checked.
#include "explain.h"
#include "maildparse.h"
#include "reply_format.h"

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string_view>
#include <type_traits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kExitUnderstood = 0;
constexpr int kExitNotUnderstood = 1;
constexpr int kExitTrouble = 2; // usage, input or output error

constexpr size_t kDefaultMaxSize = size_t{64} << 20;

const char kParseUsage[] =
    "usage: maildparse parse [OPTION...] [--] [FILE]\n"
    "  parse one daemon reply, or with -z or --lines a capture of many, from\n"
    "  FILE or standard input (\"-\" or none); options may follow FILE too.\n"
    "  The parser follows the reply's leading keywords unless forced. The\n"
    "  daemon's error replies are parsed too: an overview error reply gives\n"
    "  result 1 when its account is understood, a body error reply always 0.\n"
    "  --json             print one JSON object a reply (JSON Lines for a capture)\n"
    "  --explain          also say why a reply was not understood, where a mail\n"
    "                     list stopped, what was ignored, and the daemon's counters\n"
    "  --overview, --body force the overview or the body parser\n"
    "  -z, --null         the input is a capture of replies separated by NUL bytes\n"
    "  --lines            the input is a capture of one reply a line\n"
    "  --uid UID          show only the first mail with this uid (exit 1: none)\n"
    "  --field NAME       write only this field's raw bytes, with no newline\n"
    "                     (server port user number number_new number_marked error\n"
    "                     uid text; with --uid also from subject date_sec date\n"
    "                     state state_name attach attach_name; exit 1: null)\n"
    "  --quiet            no warnings on standard error\n"
    "  --strict           a reply not understood as a whole (its mail list\n"
    "                     stopped early, or text was ignored) exits 1\n"
    "  --max-size SIZE    refuse a larger reply; a number of bytes, or with K, M\n"
    "                     or G (powers of 1024); default 64M\n"
    "  exit status: 0 every reply understood, 1 one was not, 2 usage, input or\n"
    "  output error\n";

const char kStartUsage[] =
    "usage: maildparse start [--debug]\n"
    "  start the mail daemon " MAILD_DAEMON_PATH " unless its pid file names a\n"
    "  running one; --debug passes the daemon its debugging options.\n"
    "  exit status: 0 running or launch requested, 1 launch failed or not\n"
    "  possible, 2 usage error\n";

const char kTimeUsage[] =
    "usage: maildparse time STAMP\n"
    "  convert a daemon time stamp (0 to 4294967295) to system time and UTC\n";

const char kMainUsage[] =
    "usage: maildparse COMMAND [ARGS]\n"
    "       maildparse --help | --version\n"
    "commands: parse, start, time; 'maildparse COMMAND --help' describes one\n";

// ---- output ----

// The reader of standard output went away: end as the other tools of a
// pipeline do, by SIGPIPE, even when it was ignored or blocked.
[[noreturn]] void end_by_closed_pipe() {
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipe_signal, nullptr);
    raise(SIGPIPE);
    _exit(128 + SIGPIPE);
}

// Buffered writer on a descriptor. The first failed write is remembered and
// later output is dropped, so the caller checks once, at the end.
class Output {
public:
    // cppcheck-suppress uninitMemberVar ; only the first used_ bytes of buffer_ are ever read
    explicit Output(int fd) : fd_(fd) {}
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    void put(std::string_view text) {
        while (!text.empty()) {
            if (used_ == sizeof buffer_)
                flush();
            size_t room = sizeof buffer_ - used_;
            size_t n = text.size() < room ? text.size() : room;
            std::memcpy(buffer_ + used_, text.data(), n);
            used_ += n;
            text.remove_prefix(n);
        }
    }
    void put(char c) { put(std::string_view(&c, 1)); }
    // What snprintf wrote into text, given its result.
    void put_printed(const char *text, int length) {
        put(std::string_view(text, length > 0 ? static_cast<size_t>(length) : 0));
    }
    void number(long long value) {
        char text[24];
        put_printed(text, std::snprintf(text, sizeof text, "%lld", value));
    }
    // Flushes; 0 when every write succeeded, else the first errno.
    int finish() {
        flush();
        return error_;
    }

private:
    void flush() {
        const char *p = buffer_;
        while (used_ > 0 && error_ == 0) {
            ssize_t n = write(fd_, p, used_);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EPIPE)
                end_by_closed_pipe();
            if (n <= 0) {
                error_ = n < 0 ? errno : EIO;
                break;
            }
            p += n;
            used_ -= static_cast<size_t>(n);
        }
        used_ = 0;
    }

    int fd_;
    int error_ = 0;
    size_t used_ = 0;
    char buffer_[1 << 16];
};

// Length and code point of the valid UTF-8 sequence at p, of the `left`
// bytes there, or 0 when they do not begin with one.
size_t utf8_sequence(const unsigned char *p, size_t left, uint32_t &cp) {
    if (p[0] < 0x80) {
        cp = p[0];
        return 1;
    }
    size_t n;
    if ((p[0] & 0xe0) == 0xc0) { n = 2; cp = p[0] & 0x1fu; }
    else if ((p[0] & 0xf0) == 0xe0) { n = 3; cp = p[0] & 0x0fu; }
    else if ((p[0] & 0xf8) == 0xf0) { n = 4; cp = p[0] & 0x07u; }
    else return 0;
    if (n > left)
        return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3fu);
    }
    static const uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return n;
}

// Code points a terminal acts on, or that reorder or break what it shows:
// C0, DEL, C1, Unicode's bidirectional controls (the Arabic letter mark,
// the marks, embeddings, overrides and isolates) and the line and
// paragraph separators.
bool steers_terminal(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp == 0x061c || cp == 0x200e || cp == 0x200f ||
           (cp >= 0x2028 && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069);
}

// Writes an escape; returns its width in columns.
size_t put_hex(Output &out, const char *format, unsigned value) {
    char text[16];
    int length = std::snprintf(text, sizeof text, format, value);
    out.put_printed(text, length);
    return length > 0 ? static_cast<size_t>(length) : 0;
}

// Writes text with everything that could steer a terminal escaped, so that
// it stays on one line and shows what it holds; returns the columns used,
// one for each code point written as it is.
size_t put_escaped(Output &out, std::string_view text) {
    size_t columns = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        uint32_t cp = 0;
        size_t n = utf8_sequence(p, size_t(end - p), cp);
        if (n == 0) {
            columns += put_hex(out, "\\x%02x", *p++);
            continue;
        }
        const char *escape = cp == '\t' ? "\\t" : cp == '\n' ? "\\n" : cp == '\r' ? "\\r"
                           : cp == '"' ? "\\\"" : cp == '\\' ? "\\\\" : nullptr;
        if (escape) {
            out.put(escape);
            columns += 2;
        } else if (!steers_terminal(cp)) {
            out.put(std::string_view(reinterpret_cast<const char *>(p), n));
            columns += 1;
        } else {
            columns += put_hex(out, cp < 0x80 ? "\\x%02x" : "\\u%04x", cp);
        }
        p += n;
    }
    return columns;
}

// ---- messages on standard error ----

// A part of a message: the command's own words, or text it echoes (a file
// name, an option, a command, a reply's bytes), which is escaped.
struct Part {
    Part(const char *words) : text(words) {}
    Part(std::string_view words, bool echoes = false) : text(words), echoed(echoes) {}
    std::string_view text;
    bool echoed = false;
};

Part echo(std::string_view text) { return Part(text, true); }

// The parts of a message and its end of line.
void put_parts(Output &err, std::initializer_list<Part> parts) {
    for (const Part &part : parts) {
        if (part.echoed)
            put_escaped(err, part.text);
        else
            err.put(part.text);
    }
    err.put('\n');
}

// One line on standard error, "maildparse: " and the parts; best effort.
void complain(std::initializer_list<Part> parts) {
    Output err(STDERR_FILENO);
    err.put("maildparse: ");
    put_parts(err, parts);
    err.finish();
}

// A usage error of command ("" for none): one line naming its help.
int usage_error(std::string_view command, std::string_view problem, Part detail = Part(""),
                std::string_view after = {}) {
    std::string_view separator = command.empty() ? "" : ": ";
    std::string_view space = command.empty() ? "" : " ";
    complain({command, separator, problem, detail, after, " (try 'maildparse ", command, space, "--help')"});
    return kExitTrouble;
}

// ---- records ----

// A text in double quotes, escaped; a null text is the bare word (null).
void put_readable(Output &out, const char *text) {
    if (!text) {
        out.put("(null)");
        return;
    }
    out.put('"');
    put_escaped(out, text);
    out.put('"');
}

// A JSON string; a byte that is not part of valid UTF-8 is written as the
// code point of the same value, so the output is always valid JSON.
void put_json(Output &out, std::string_view text) {
    out.put('"');
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        uint32_t cp = 0;
        size_t n = utf8_sequence(p, size_t(end - p), cp);
        if (n == 0 || cp < 0x20 || cp == 0x7f) {
            put_hex(out, "\\u%04x", *p++);
            continue;
        }
        if (cp == '"' || cp == '\\')
            out.put('\\');
        out.put(std::string_view(reinterpret_cast<const char *>(p), n));
        p += n;
    }
    out.put('"');
}

void put_json(Output &out, const char *text) {
    if (text)
        put_json(out, std::string_view(text));
    else
        out.put("null");
}

// "YYYY-MM-DD hh:mm:ss" in UTC; false when gmtime cannot represent the time.
bool utc_date(int64_t seconds, char (&text)[48]) {
    time_t t = static_cast<time_t>(seconds);
    struct tm tm {};
    if (!gmtime_r(&t, &tm))
        return false;
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d",
                  static_cast<long long>(tm.tm_year) + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min, tm.tm_sec);
    return true;
}

const char *state_name(int32_t state) {
    switch (state) {
    case MAILD_STATE_READ: return "read";
    case MAILD_STATE_INVISIBLE: return "invisible";
    default: return "other";
    }
}

const char *attach_name(int32_t attach) {
    switch (attach) {
    case MAILD_ATTACH_YES: return "yes";
    case MAILD_ATTACH_MOSTLIKELY: return "mostlikely";
    default: return "other";
    }
}

// The record's fields in output order, each once, for every output form
// (readable, JSON, --field): a text or null, or a number.
template <typename Visit> void for_each_field(const maild_polled_acc_content &c, Visit &&visit) {
    visit("server", c.server);
    visit("port", static_cast<long long>(c.port));
    visit("user", c.user);
    visit("number", static_cast<long long>(c.number));
    visit("number_new", static_cast<long long>(c.number_new));
    visit("number_marked", static_cast<long long>(c.number_marked));
    visit("error", static_cast<long long>(c.error));
    visit("uid", c.uid);
    visit("text", c.text);
}

// The same for one mail: date is the readable UTC date of date_sec, or null
// when gmtime cannot represent it; the names are those of the codes.
template <typename Visit> void for_each_field(const maild_overview &m, Visit &&visit) {
    char date[48];
    visit("uid", m.uid);
    visit("from", m.from);
    visit("subject", m.subject);
    visit("date_sec", static_cast<long long>(m.date_sec));
    visit("date", utc_date(m.date_sec, date) ? date : static_cast<const char *>(nullptr));
    visit("state", static_cast<long long>(m.state));
    visit("state_name", state_name(m.state));
    visit("attach", static_cast<long long>(m.attach));
    visit("attach_name", attach_name(m.attach));
}

// Whether `name` is a field of the record (or, with `of_mail`, of a mail).
bool is_field(std::string_view name, bool of_mail) {
    bool found = false;
    auto match = [&](std::string_view field, auto) { found = found || field == name; };
    maild_polled_acc_content record{};
    for_each_field(record, match);
    if (of_mail) {
        char empty[] = "";
        maild_overview mail{empty, empty, empty, 0, 0, 0, nullptr};
        for_each_field(mail, match);
    }
    return found;
}

// What one reply's output shows besides the record.
struct View {
    long reply = 0;                      // its number in a capture; 0 for a single reply
    const maild_overview *only = nullptr; // --uid: the one mail shown
    bool filtered = false;               // --uid was given
    bool error_form = false;
    bool body = false;    // parsed as a body reply, whose error form always gives 0
    bool partial = false; // not understood as a whole
    bool strict = false;
};

// The mails that a view shows: all of them, or the one --uid found.
template <typename Visit> void for_each_mail(const maild_polled_acc_content &c, const View &view, Visit &&visit) {
    if (view.filtered) {
        if (view.only)
            visit(*view.only);
        return;
    }
    for (const maild_overview *m = c.overview; m; m = m->next)
        visit(*m);
}

constexpr size_t kLabelWidth = 15; // "number_marked: "

// "name:" padded to the label column.
void put_label(Output &out, std::string_view name) {
    out.put(name);
    out.put(':');
    for (size_t i = name.size() + 1; i < kLabelWidth; ++i)
        out.put(' ');
}

void put_value(Output &out, const char *text) { put_readable(out, text); }
void put_value(Output &out, long long value) { out.number(value); }

const char *verdict(int result, const View &view) {
    if (view.error_form && view.body)
        return " (error reply)";
    if (view.error_form)
        return result ? " (error reply understood)" : " (error reply, not understood)";
    if (result && view.partial && view.strict)
        return " (understood, but not as a whole)";
    return result ? " (understood)" : " (not understood)";
}

void print_readable(Output &out, const maild_polled_acc_content &c, int result, const View &view) {
    put_label(out, "result");
    out.number(result);
    out.put(verdict(result, view));
    out.put('\n');
    for_each_field(c, [&](std::string_view name, auto value) {
        put_label(out, name);
        put_value(out, value);
        out.put('\n');
    });
    long long mails = 0;
    for (const maild_overview *m = c.overview; m; m = m->next)
        ++mails;
    put_label(out, "mails");
    out.number(mails);
    out.put(view.filtered ? (view.only ? ", of which the one with the uid asked for:\n" : ", none with the uid asked for\n")
                          : "\n");
    if (!mails || (view.filtered && !view.only))
        return;
    // One line a mail, in the columns of its header line.
    out.put("  uid\tdate (UTC)\tstate\tattach\tfrom\tsubject\n");
    for_each_mail(c, view, [&](const maild_overview &m) {
        char date[48];
        out.put("  ");
        put_readable(out, m.uid);
        out.put('\t');
        out.put(utc_date(m.date_sec, date) ? date : "(out of range)");
        out.put('\t');
        out.put(state_name(m.state));
        out.put('\t');
        out.put(attach_name(m.attach));
        out.put('\t');
        put_readable(out, m.from);
        out.put('\t');
        put_readable(out, m.subject);
        out.put('\n');
    });
}

void put_json_value(Output &out, const char *text) { put_json(out, text); }
void put_json_value(Output &out, long long value) { out.number(value); }

// The members of one object, without its braces.
template <typename Record> void put_json_members(Output &out, const Record &record, bool first) {
    for_each_field(record, [&](std::string_view name, auto value) {
        out.put(first ? "\"" : ",\"");
        first = false;
        out.put(name);
        out.put("\":");
        put_json_value(out, value);
    });
}

void put_json_member(Output &out, std::string_view name, const char *text) {
    out.put(name);
    put_json(out, text);
}

void put_json_member(Output &out, std::string_view name, long long value) {
    out.put(name);
    out.number(value);
}

void put_json_explanation(Output &out, const explain::Explanation &e);

void print_json(Output &out, const maild_polled_acc_content &c, int result, const View &view,
                const explain::Explanation *explanation) {
    out.put('{');
    if (view.reply) {
        put_json_member(out, "\"reply\":", view.reply);
        out.put(',');
    }
    put_json_member(out, "\"result\":", result);
    put_json_members(out, c, false);
    out.put(",\"overview\":[");
    bool first = true;
    for_each_mail(c, view, [&](const maild_overview &m) {
        out.put(first ? "{" : ",{");
        first = false;
        put_json_members(out, m, true);
        out.put('}');
    });
    out.put(']');
    if (explanation)
        put_json_explanation(out, *explanation);
    out.put("}\n");
}

// --field: the raw bytes of one field of the record or of the --uid mail,
// or nothing for a null text; false when it was null.
bool put_field(Output &out, const maild_polled_acc_content &c, const View &view, std::string_view field) {
    bool written = false;
    bool found = false;
    auto write = [&](std::string_view name, auto value) {
        if (found || name != field)
            return;
        found = true;
        if constexpr (std::is_same_v<decltype(value), long long>) {
            out.number(value);
            written = true;
        } else if (value) {
            out.put(std::string_view(value));
            written = true;
        }
    };
    if (view.only)
        for_each_field(*view.only, write);
    for_each_field(c, write);
    return written;
}

// ---- explanation ----

constexpr size_t kExcerptBefore = 24;
constexpr size_t kExcerptAfter = 40;

// Up to a few dozen bytes around offset, escaped, with a caret under it.
void put_excerpt(Output &out, std::string_view reply, size_t offset, std::string_view indent) {
    size_t start = offset > kExcerptBefore ? offset - kExcerptBefore : 0;
    size_t end = reply.size() - offset > kExcerptAfter ? offset + kExcerptAfter : reply.size();
    out.put(indent);
    out.put(start > 0 ? "..." : "");
    size_t caret = (start > 0 ? 3 : 0) + put_escaped(out, explain::part(reply, start, offset - start));
    put_escaped(out, explain::part(reply, offset, end - offset));
    out.put(end < reply.size() ? "...\n" : "\n");
    out.put(indent);
    for (size_t i = 0; i < caret; ++i)
        out.put(' ');
    out.put(offset < reply.size() ? "^\n" : "^ (the end of the reply)\n");
}

void put_quoted(Output &out, std::string_view text) {
    out.put('"');
    put_escaped(out, text);
    out.put("\"\n");
}

void print_explanation(Output &out, const explain::Explanation &e, std::string_view reply) {
    out.put("explanation:\n  verdict:     ");
    out.put(e.understood ? (e.partial() ? "understood, not as a whole\n" : "understood\n") : "not understood\n");
    if (e.step) {
        out.put("  step:        ");
        out.put(e.step);
        out.put(": ");
        out.put(e.reason);
        out.put("\n  at byte:     ");
        out.number(static_cast<long long>(e.offset));
        out.put('\n');
        if (e.error_form) {
            out.put("  message:     ");
            put_quoted(out, e.message);
            if (e.has_detail) {
                out.put("  detail:      ");
                put_quoted(out, e.detail);
            }
        }
        if (!e.error_form || !e.understood)
            put_excerpt(out, reply, e.offset, "               ");
    }
    for (int i = 0; i < e.counters_read; ++i) {
        out.put(i ? "               " : "  daemon said: ");
        out.put(reply_format::kCounterPrefixes[i]);
        put_quoted(out, e.counters[i]);
    }
    if (e.has_list) {
        out.put("  mails taken: ");
        out.number(e.mails_taken);
        out.put('\n');
        if (e.list_stopped) {
            out.put("  stopped at:  mail ");
            out.number(e.stopped_mail);
            out.put(" at byte ");
            out.number(static_cast<long long>(e.stopped_offset));
            out.put(": ");
            out.put(e.stop_reason);
            out.put('\n');
            put_excerpt(out, reply, e.stopped_offset, "               ");
        }
    }
    for (int i = 0; i < e.ignored_count; ++i) {
        out.put("  ignored:     ");
        out.put(e.ignored[i].what);
        out.put(", from byte ");
        out.number(static_cast<long long>(e.ignored[i].offset));
        out.put('\n');
    }
}

void put_json_text(Output &out, std::string_view name, std::string_view text) {
    out.put(name);
    put_json(out, text);
}

void put_json_explanation(Output &out, const explain::Explanation &e) {
    out.put(",\"explain\":{\"understood\":");
    out.put(e.understood ? "true" : "false");
    out.put(",\"whole\":");
    out.put(e.understood && !e.partial() ? "true" : "false");
    put_json_member(out, ",\"step\":", e.step);
    out.put(",\"offset\":");
    if (e.step)
        out.number(static_cast<long long>(e.offset));
    else
        out.put("null");
    put_json_member(out, ",\"reason\":", e.step ? e.reason : nullptr);
    if (e.error_form) {
        put_json_member(out, ",\"error_code\":", e.error_code);
        put_json_text(out, ",\"message\":", e.message);
        out.put(",\"detail\":");
        if (e.has_detail)
            put_json(out, e.detail);
        else
            out.put("null");
    }
    // The counters the head got to, as written; null for those it did not.
    out.put(",\"counters\":");
    if (e.counters_read > 0) {
        static const char *const kKeys[] = {"{\"number\":", ",\"number_new\":", ",\"number_marked\":"};
        for (int i = 0; i < reply_format::kCounters; ++i) {
            out.put(kKeys[i]);
            if (i < e.counters_read)
                put_json(out, e.counters[i]);
            else
                out.put("null");
        }
        out.put('}');
    } else {
        out.put("null");
    }
    put_json_member(out, ",\"mails_taken\":", e.mails_taken);
    out.put(",\"stopped_at\":");
    if (e.list_stopped) {
        put_json_member(out, "{\"mail\":", e.stopped_mail);
        put_json_member(out, ",\"offset\":", static_cast<long long>(e.stopped_offset));
        put_json_member(out, ",\"reason\":", e.stop_reason);
        out.put('}');
    } else {
        out.put("null");
    }
    out.put(",\"ignored\":[");
    for (int i = 0; i < e.ignored_count; ++i) {
        put_json_member(out, i ? ",{\"what\":" : "{\"what\":", e.ignored[i].what);
        put_json_member(out, ",\"offset\":", static_cast<long long>(e.ignored[i].offset));
        out.put('}');
    }
    out.put("]}");
}

// ---- input ----

// The replies' storage: one malloc block, released on every path.
class Buffer {
public:
    Buffer() = default;
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    ~Buffer() { std::free(data_); }

    char *data() const { return data_; }
    bool reserve(size_t capacity) {
        void *grown = std::realloc(data_, capacity);
        if (!grown)
            return false;
        data_ = static_cast<char *>(grown);
        capacity_ = capacity;
        return true;
    }
    size_t capacity() const { return capacity_; }

private:
    char *data_ = nullptr;
    size_t capacity_ = 0;
};

enum class ReadResult { Done, Failed, TooLarge, NoMemory };

constexpr size_t kFirstCapacity = size_t{1} << 16;

// The next capacity for a buffer that is full, by doubling, but never more
// than a reply of max_size, the probe for its end and a terminator need.
size_t grown_capacity(size_t capacity, size_t max_size) {
    return capacity * 2 < max_size + 2 ? capacity * 2 : max_size + 2;
}

// Reads fd to its end into buffer, NUL-terminated, refusing more than
// max_size bytes. A regular file's size sizes the buffer at once, so a file
// costs its size and two bytes; other input grows it by doubling.
ReadResult read_all(int fd, size_t max_size, Buffer &buffer, size_t &size) {
    struct stat info {};
    size_t capacity = kFirstCapacity;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        capacity = static_cast<uint64_t>(info.st_size) < max_size
                       ? static_cast<size_t>(info.st_size) + 2 // data, the probe for its end, NUL
                       : max_size + 2;
    if (capacity > max_size + 2)
        capacity = max_size + 2;
    if (!buffer.reserve(capacity))
        return ReadResult::NoMemory;
    size = 0;
    for (;;) {
        if (size + 1 == buffer.capacity() && !buffer.reserve(grown_capacity(buffer.capacity(), max_size)))
            return ReadResult::NoMemory;
        ssize_t n = read(fd, buffer.data() + size, buffer.capacity() - 1 - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ReadResult::Failed;
        if (n == 0)
            break;
        size += static_cast<size_t>(n);
        if (size > max_size)
            return ReadResult::TooLarge;
    }
    buffer.data()[size] = '\0';
    return ReadResult::Done;
}

// A capture: replies separated by one byte, read as a stream. The buffer
// holds the reply being read and what follows it, so it grows to the
// largest reply (and one read), not to the capture; the bytes of a reply
// not yet complete move to the buffer's start once, before the next read.
class CaptureReader {
public:
    CaptureReader(int fd, char separator, size_t max_size) : fd_(fd), separator_(separator), max_size_(max_size) {}

    // The next reply, terminated in place, with its offset in the capture;
    // valid until the next call. Done with size 0 and no reply at the end.
    ReadResult next(char *&reply, size_t &size, uint64_t &offset) {
        reply = nullptr;
        size = 0;
        for (;;) {
            char *found = end_ > scanned_ ? static_cast<char *>(std::memchr(data() + scanned_, separator_,
                                                                              end_ - scanned_))
                                          : nullptr;
            if (found)
                return take(found, reply, size, offset);
            scanned_ = end_;
            if (end_ - begin_ > max_size_)
                return ReadResult::TooLarge;
            if (eof_) {
                if (begin_ == end_)
                    return ReadResult::Done;
                return take(data() + end_, reply, size, offset); // the last reply, with no separator
            }
            if (ReadResult result = fill(); result != ReadResult::Done)
                return result;
        }
    }

private:
    char *data() const { return buffer_.data(); }

    ReadResult take(char *end, char *&reply, size_t &size, uint64_t &offset) {
        *end = '\0'; // on the separator, or past the data where the buffer keeps room for it
        reply = data() + begin_;
        size = size_t(end - reply);
        offset = base_ + begin_;
        begin_ = scanned_ = size_t(end - data()) + (end < data() + end_ ? 1 : 0);
        return size > max_size_ ? ReadResult::TooLarge : ReadResult::Done;
    }

    ReadResult fill() {
        if (begin_ > 0) {
            std::memmove(data(), data() + begin_, end_ - begin_);
            base_ += begin_;
            end_ -= begin_;
            scanned_ -= begin_;
            begin_ = 0;
        }
        if (end_ + 1 >= buffer_.capacity() &&
            !buffer_.reserve(buffer_.capacity() ? grown_capacity(buffer_.capacity(), max_size_) : kFirstCapacity))
            return ReadResult::NoMemory;
        for (;;) {
            ssize_t n = read(fd_, data() + end_, buffer_.capacity() - 1 - end_);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return ReadResult::Failed;
            eof_ = n == 0;
            end_ += static_cast<size_t>(n);
            return ReadResult::Done;
        }
    }

    int fd_;
    char separator_;
    size_t max_size_;
    Buffer buffer_;
    size_t begin_ = 0;   // the first byte of the next reply
    size_t scanned_ = 0; // where the search for its separator goes on
    size_t end_ = 0;     // the bytes read into the buffer
    uint64_t base_ = 0;  // the capture offset of the buffer's first byte
    bool eof_ = false;
};

// An input named by path ("-": standard input), open until destroyed.
class Input {
public:
    explicit Input(const char *path)
        : path_(path), standard_(std::strcmp(path, "-") == 0),
          fd_(standard_ ? STDIN_FILENO : open(path, O_RDONLY | O_CLOEXEC)), open_errno_(fd_ < 0 ? errno : 0) {}
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;
    ~Input() {
        if (fd_ >= 0 && !standard_)
            close(fd_);
    }
    int fd() const { return fd_; }
    const char *path() const { return path_; }
    int open_errno() const { return open_errno_; }

private:
    const char *path_;
    bool standard_;
    int fd_;
    int open_errno_;
};

// Says why a read failed, naming the input and, in a capture, the reply.
void complain_about_read(const char *path, long reply, ReadResult result, size_t max_size, int read_errno) {
    char limit[64];
    char number[32] = "";
    if (reply)
        std::snprintf(number, sizeof number, "reply %ld ", reply);
    switch (result) {
    case ReadResult::Done:
        return;
    case ReadResult::NoMemory:
        complain({"out of memory"});
        return;
    case ReadResult::TooLarge:
        std::snprintf(limit, sizeof limit, "larger than --max-size (%zu bytes)", max_size);
        complain({"cannot read '", echo(path), "': ", number, limit});
        return;
    case ReadResult::Failed:
        complain({"cannot read '", echo(path), "': ", number, std::strerror(read_errno)});
        return;
    }
}

// ---- arguments ----

// A command's arguments, in order.
struct Arguments {
    char **next;
    char **end;

    bool empty() const { return next == end; }
    std::string_view take() { return *next++; }
};

// Parses a size: decimal digits, at least 1, and an optional K, M or G for
// 2^10, 2^20 or 2^30.
bool parse_size(std::string_view text, size_t &value) {
    unsigned shift = 0;
    if (!text.empty() && (text.back() == 'K' || text.back() == 'M' || text.back() == 'G')) {
        shift = text.back() == 'K' ? 10 : text.back() == 'M' ? 20 : 30;
        text.remove_suffix(1);
    }
    if (text.empty() || text.size() > 18)
        return false;
    unsigned long long parsed = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        parsed = parsed * 10 + static_cast<unsigned>(c - '0');
    }
    if (parsed == 0 || parsed > (SIZE_MAX / 2) >> shift)
        return false;
    value = static_cast<size_t>(parsed << shift);
    return true;
}

enum class Parser { Automatic, Overview, Body };
enum class Capture { None, Null, Lines };

struct ParseOptions {
    bool json = false;
    bool explain = false;
    bool quiet = false;
    bool strict = false;
    bool help = false;
    Parser parser = Parser::Automatic;
    Capture capture = Capture::None;
    size_t max_size = kDefaultMaxSize;
    const char *uid = nullptr;
    const char *field = nullptr;
    const char *path = "-";
};

// The value of an option that takes one: after '=' or the next argument.
const char *option_value(std::string_view arg, size_t name_size, Arguments &args) {
    if (arg.size() > name_size)
        return arg[name_size] == '=' ? arg.data() + name_size + 1 : nullptr;
    return args.empty() ? nullptr : *args.next++;
}

// Whether arg is the option `name`, alone or with "=VALUE".
bool is_option(std::string_view arg, std::string_view name) {
    return explain::begins_with(arg, name) && (arg.size() == name.size() || arg[name.size()] == '=');
}

// Options that exclude each other.
struct Exclusive {
    bool overview = false;
    bool body = false;
    bool null = false;
    bool lines = false;
};

// One option of parse; a usage error returns its exit code, else 0.
int read_parse_option(std::string_view arg, Arguments &args, ParseOptions &o, Exclusive &x) {
    if (arg == "--json")
        o.json = true;
    else if (arg == "--explain")
        o.explain = true;
    else if (arg == "--quiet")
        o.quiet = true;
    else if (arg == "--strict")
        o.strict = true;
    else if (arg == "--overview")
        x.overview = true;
    else if (arg == "--body")
        x.body = true;
    else if (arg == "-z" || arg == "--null")
        x.null = true;
    else if (arg == "--lines")
        x.lines = true;
    else if (arg == "--help" || arg == "-h")
        o.help = true;
    else if (is_option(arg, "--max-size")) {
        const char *size = option_value(arg, 10, args);
        if (!size || !parse_size(size, o.max_size))
            return usage_error("parse", "--max-size needs a number of bytes from 1 on, or one with K, M or G");
    } else if (is_option(arg, "--uid")) {
        if (!(o.uid = option_value(arg, 5, args)))
            return usage_error("parse", "--uid needs a UID");
    } else if (is_option(arg, "--field")) {
        if (!(o.field = option_value(arg, 7, args)))
            return usage_error("parse", "--field needs a field's NAME");
    } else {
        return usage_error("parse", "unknown option '", echo(arg), "'");
    }
    return 0;
}

// Reads parse's arguments, options before and after the operand, into o.
int read_parse_options(Arguments args, ParseOptions &o) {
    Exclusive x;
    bool options_ended = false;
    int operands = 0;
    while (!args.empty()) {
        std::string_view arg = args.take();
        if (!options_ended && arg == "--") {
            options_ended = true;
        } else if (options_ended || arg.size() < 2 || arg[0] != '-') {
            if (++operands > 1)
                return usage_error("parse", "more than one FILE");
            o.path = arg.data();
        } else if (int status = read_parse_option(arg, args, o, x)) {
            return status;
        }
    }
    if (x.overview && x.body)
        return usage_error("parse", "--overview and --body exclude each other");
    if (x.null && x.lines)
        return usage_error("parse", "-z and --lines exclude each other");
    if (o.field && (o.json || o.explain))
        return usage_error("parse", "--field writes one raw field; it goes with neither --json nor --explain");
    if (o.field && !is_field(o.field, o.uid != nullptr))
        return usage_error("parse", "no such field '", echo(o.field), o.uid ? "'" : "' (a mail's fields need --uid)");
    o.parser = x.overview ? Parser::Overview : x.body ? Parser::Body : Parser::Automatic;
    o.capture = x.null ? Capture::Null : x.lines ? Capture::Lines : Capture::None;
    return 0;
}

// ---- commands ----

Parser parser_for(std::string_view reply) {
    using namespace reply_format;
    // "OK\tbody\t": the body's success keyword up to its account element.
    const std::string_view body_ok(kBodyOk, kBodyAccountAt);
    if (explain::begins_with(reply, body_ok) || explain::begins_with(reply, kBodyError))
        return Parser::Body;
    return Parser::Overview;
}

// Finishes standard output; a failed write is an error of the command.
int finish_output(Output &out, int status) {
    if (int error = out.finish()) {
        complain({"write error: ", std::strerror(error)});
        return kExitTrouble;
    }
    return status;
}

// Where a reply came from: its input, and in a capture its number and the
// offset of its first byte.
struct Source {
    const char *path;
    long reply = 0; // 0: the input is one reply
    uint64_t offset = 0;
};

// "FILE" or "FILE reply N", for warnings.
void complain_with_source(const Source &source, std::initializer_list<Part> parts) {
    char number[32] = "";
    if (source.reply)
        std::snprintf(number, sizeof number, " reply %ld", source.reply);
    Output err(STDERR_FILENO);
    err.put("maildparse: warning: ");
    put_escaped(err, source.path);
    err.put(number);
    err.put(": ");
    put_parts(err, parts);
    err.finish();
}

// The warning of a reply understood in part: where its list stopped, or
// else the first text that was read past.
void warn_if_partial(const explain::Explanation &e, const Source &source) {
    char where[96];
    if (e.list_stopped) {
        std::snprintf(where, sizeof where, "mail list stopped at mail %ld (byte %zu): ", e.stopped_mail,
                      e.stopped_offset);
        complain_with_source(source, {where, e.stop_reason, "; the daemon's number: was ",
                                      echo(e.counters_read ? e.counters[0] : "")});
    } else if (e.ignored_count > 0) {
        std::snprintf(where, sizeof where, "text ignored from byte %zu: ", e.ignored[0].offset);
        complain_with_source(source, {where, e.ignored[0].what});
    }
}

// Parses one reply, in place, and writes its output; the reply's exit status.
int handle_reply(const ParseOptions &o, Output &out, char *reply, size_t size, const Source &source) {
    if (const void *nul = std::memchr(reply, '\0', size)) {
        char offset[80];
        std::snprintf(offset, sizeof offset, "the reply holds a NUL byte at offset %zu; parsing up to it",
                      static_cast<size_t>(static_cast<const char *>(nul) - reply));
        if (!o.quiet) {
            if (source.reply)
                complain_with_source(source, {offset});
            else
                complain({"warning: ", offset});
        }
    }
    Parser parser = o.parser == Parser::Automatic ? parser_for(reply) : o.parser;
    maild_polled_acc_content content;
    int result = parser == Parser::Body ? maild_parse_body(reply, &content) : maild_parse_overview(reply, &content);
    // The parse has restored every byte, so the explanation reads the reply as given.
    const std::string_view text(reply);
    const explain::Explanation e =
        explain::explain(text, parser == Parser::Body ? explain::Parser::Body : explain::Parser::Overview);
    View view{source.reply, nullptr, o.uid != nullptr, e.error_form, parser == Parser::Body, e.partial(), o.strict};
    if (o.uid)
        view.only = maild_overview_find(content.overview, o.uid);
    if (!o.quiet && result == 1)
        warn_if_partial(e, source);
    bool shown = true;
    if (o.field) {
        shown = (!o.uid || view.only) && put_field(out, content, view, o.field);
        if (o.capture != Capture::None)
            out.put(o.capture == Capture::Null ? '\0' : '\n');
    } else if (o.json) {
        print_json(out, content, result, view, o.explain ? &e : nullptr);
    } else {
        if (source.reply) {
            char header[96];
            out.put_printed(header, std::snprintf(header, sizeof header, "== reply %ld (bytes %llu to %llu)\n",
                                                  source.reply, static_cast<unsigned long long>(source.offset),
                                                  static_cast<unsigned long long>(source.offset) + size));
        }
        print_readable(out, content, result, view);
        if (o.explain)
            print_explanation(out, e, text);
    }
    maild_free_polled_acc_content(&content);
    const bool understood = result == 1 && !(o.strict && view.partial) && (!o.uid || view.only) && shown;
    return understood ? kExitUnderstood : kExitNotUnderstood;
}

// One reply: the whole input; one final newline, an editor's, is dropped.
int parse_one(const ParseOptions &o, const Input &input, Output &out) {
    Buffer buffer;
    size_t size = 0;
    ReadResult result = input.fd() < 0 ? ReadResult::Failed : read_all(input.fd(), o.max_size, buffer, size);
    if (result != ReadResult::Done) {
        complain_about_read(input.path(), 0, result, o.max_size, input.fd() < 0 ? input.open_errno() : errno);
        return kExitTrouble;
    }
    char *reply = buffer.data();
    if (size > 0 && reply[size - 1] == '\n')
        reply[--size] = '\0';
    return finish_output(out, handle_reply(o, out, reply, size, Source{input.path()}));
}

// A capture: every reply in order, each parsed on its own.
int parse_capture(const ParseOptions &o, const Input &input, Output &out) {
    if (input.fd() < 0) {
        complain_about_read(input.path(), 0, ReadResult::Failed, o.max_size, input.open_errno());
        return kExitTrouble;
    }
    CaptureReader capture(input.fd(), o.capture == Capture::Null ? '\0' : '\n', o.max_size);
    int status = kExitUnderstood;
    for (long number = 1;; ++number) {
        char *reply;
        size_t size;
        uint64_t offset;
        ReadResult result = capture.next(reply, size, offset);
        if (result != ReadResult::Done) {
            const int read_errno = errno;
            finish_output(out, status); // the replies before it are written first
            complain_about_read(input.path(), number, result, o.max_size, read_errno);
            return kExitTrouble;
        }
        if (!reply)
            return finish_output(out, status);
        if (handle_reply(o, out, reply, size, Source{input.path(), number, offset}) != kExitUnderstood)
            status = kExitNotUnderstood;
    }
}

int command_parse(const Arguments &args, Output &out) {
    ParseOptions options;
    if (int status = read_parse_options(args, options))
        return status;
    if (options.help) {
        out.put(kParseUsage);
        return finish_output(out, 0);
    }
    Input input(options.path);
    return options.capture == Capture::None ? parse_one(options, input, out) : parse_capture(options, input, out);
}

// Whether the daemon's program is a file that can be executed.
bool daemon_executable() {
    struct stat info {};
    return stat(MAILD_DAEMON_PATH, &info) == 0 && S_ISREG(info.st_mode) && access(MAILD_DAEMON_PATH, X_OK) == 0;
}

int command_start(Arguments args, Output &out) {
    bool debug = false;
    while (!args.empty()) {
        std::string_view arg = args.take();
        if (arg == "--help" || arg == "-h") {
            out.put(kStartUsage);
            return finish_output(out, 0);
        }
        if (arg.size() > 1 && arg[0] == '-' && arg != "--debug")
            return usage_error("start", "unknown option '", echo(arg), "'");
        if (arg != "--debug")
            return usage_error("start", "takes no operands");
        debug = true;
    }
    if (!daemon_executable()) {
        complain({MAILD_DAEMON_PATH " is not executable; nothing can be launched"});
        return 1;
    }
    // The library cannot see whether the daemon came up, only that its
    // launch went as far as the exec.
    int launched = maild_start(debug ? 1 : 0);
    out.put(launched == 1   ? "maild is already running; nothing was started\n"
            : launched == 0 ? "maild launch requested\n"
                            : "maild could not be launched\n");
    return finish_output(out, launched == -1 ? 1 : 0);
}

int command_time(Arguments args, Output &out) {
    if (!args.empty() && (std::string_view(*args.next) == "--help" || std::string_view(*args.next) == "-h")) {
        out.put(kTimeUsage);
        return finish_output(out, 0);
    }
    if (args.next + 1 != args.end)
        return usage_error("time", "expects one STAMP");
    std::string_view text = args.take();
    unsigned long long stamp = 0;
    bool digits = !text.empty() && text.size() <= 10;
    for (char c : text)
        digits = digits && c >= '0' && c <= '9';
    for (char c : text)
        stamp = digits ? stamp * 10 + static_cast<unsigned>(c - '0') : 0;
    if (!digits || stamp > 0xffffffffULL)
        return usage_error("time", "STAMP must be a number from 0 to 4294967295");
    time_t converted = maild_time_to_time_t(static_cast<uint32_t>(stamp));
    char date[48];
    out.number(static_cast<long long>(converted));
    out.put(' ');
    out.put(utc_date(converted, date) ? date : "(out of range)");
    out.put(" UTC\n");
    return finish_output(out, 0);
}

} // namespace

int main(int argc, char **argv) {
    // A closed pipe ends the command as it ends the other tools of a
    // pipeline, even when the caller ignored the signal.
    std::signal(SIGPIPE, SIG_DFL);
    Output out(STDOUT_FILENO);
    if (argc < 2)
        return usage_error("", "no command");
    std::string_view command = argv[1];
    Arguments args{argv + 2, argv + argc};
    if (command == "--help" || command == "-h" || command == "help") {
        out.put(kMainUsage);
        out.put(kParseUsage);
        out.put(kStartUsage);
        out.put(kTimeUsage);
        return finish_output(out, 0);
    }
    if (command == "--version") {
        out.put("maildparse " MAILDPARSE_VERSION_TEXT "\n");
        return finish_output(out, 0);
    }
    if (command == "parse")
        return command_parse(args, out);
    if (command == "start")
        return command_start(args, out);
    if (command == "time")
        return command_time(args, out);
    return usage_error("", "unknown command '", echo(command), "'");
}
