// SPDX-License-Identifier: MIT
// maildparse: command-line front end of libmaildparse, for trying replies by
// hand and for scripts. It reads the reply into one buffer and parses it in
// place; output goes through one fixed buffer, so nothing but the input and
// the library allocates, and every write is checked.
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

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr int kExitUnderstood = 0;
constexpr int kExitNotUnderstood = 1;
constexpr int kExitTrouble = 2; // usage, input or output error

constexpr size_t kDefaultMaxSize = size_t{64} << 20;

const char kParseUsage[] =
    "usage: maildparse parse [--json] [--explain] [--overview|--body] [--max-size BYTES] [--] [FILE]\n"
    "  parse one daemon reply from FILE or standard input (\"-\" or none);\n"
    "  the parser follows the reply's leading keywords unless forced.\n"
    "  --json             print one JSON object instead of the readable record\n"
    "  --explain          then say why the reply was not understood, where a\n"
    "                     mail list stopped and what was ignored\n"
    "  --overview, --body force the overview or the body parser\n"
    "  --max-size BYTES   refuse a larger input (default 67108864)\n"
    "  exit status: 0 understood, 1 not understood, 2 usage, input or output error\n";

const char kStartUsage[] =
    "usage: maildparse start [--debug]\n"
    "  start the mail daemon unless its pid file names a running one;\n"
    "  --debug passes the daemon its debugging options.\n"
    "  exit status: 0 running or launched, 1 launch failed, 2 usage error\n";

const char kTimeUsage[] =
    "usage: maildparse time STAMP\n"
    "  convert a daemon time stamp (0 to 4294967295) to system time and UTC\n";

const char kMainUsage[] =
    "usage: maildparse COMMAND [ARGS]\n"
    "       maildparse --help | --version\n"
    "commands: parse, start, time; 'maildparse COMMAND --help' describes one\n";

// One line on standard error, "maildparse: " and the parts; best effort.
void complain(std::initializer_list<std::string_view> parts) {
    iovec pieces[12];
    int count = 0;
    pieces[count++] = {const_cast<char *>("maildparse: "), 12};
    for (std::string_view part : parts)
        if (count < 11)
            pieces[count++] = {const_cast<char *>(part.data()), part.size()};
    pieces[count++] = {const_cast<char *>("\n"), 1};
    ssize_t ignored = writev(STDERR_FILENO, pieces, count);
    (void)ignored;
}

// A usage error of command ("" for none): one line naming its help.
int usage_error(std::string_view command, std::string_view problem, std::string_view detail = {},
                std::string_view after = {}) {
    std::string_view separator = command.empty() ? "" : ": ";
    std::string_view space = command.empty() ? "" : " ";
    complain({command, separator, problem, detail, after, " (try 'maildparse ", command, space,
              "--help')"});
    return kExitTrouble;
}

// ---- output ----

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

// Code points a terminal acts on or that reorder what it shows: C0, DEL,
// C1 and the bidirectional marks, embeddings, overrides and isolates.
bool steers_terminal(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp == 0x200e || cp == 0x200f ||
           (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069);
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

// The record's fields in output order, each once, for every output form: a
// text or null, or a number.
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

void print_readable(Output &out, const maild_polled_acc_content &c, int result) {
    put_label(out, "result");
    out.number(result);
    out.put(result ? " (understood)\n" : " (not understood)\n");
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
    out.put('\n');
    if (!mails)
        return;
    // One line a mail, in the columns of its header line.
    out.put("  uid\tdate (UTC)\tstate\tattach\tfrom\tsubject\n");
    for (const maild_overview *m = c.overview; m; m = m->next) {
        char date[48];
        out.put("  ");
        put_readable(out, m->uid);
        out.put('\t');
        out.put(utc_date(m->date_sec, date) ? date : "(out of range)");
        out.put('\t');
        out.put(state_name(m->state));
        out.put('\t');
        out.put(attach_name(m->attach));
        out.put('\t');
        put_readable(out, m->from);
        out.put('\t');
        put_readable(out, m->subject);
        out.put('\n');
    }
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

void print_json(Output &out, const maild_polled_acc_content &c, int result,
                const explain::Explanation *explanation) {
    put_json_member(out, "{\"result\":", result);
    put_json_members(out, c, false);
    out.put(",\"overview\":[");
    for (const maild_overview *m = c.overview; m; m = m->next) {
        out.put(m == c.overview ? "{" : ",{");
        put_json_members(out, *m, true);
        out.put('}');
    }
    out.put(']');
    if (explanation)
        put_json_explanation(out, *explanation);
    out.put("}\n");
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
    size_t caret = (start > 0 ? 3 : 0) + put_escaped(out, reply.substr(start, offset - start));
    put_escaped(out, reply.substr(offset, end - offset));
    out.put(end < reply.size() ? "...\n" : "\n");
    out.put(indent);
    for (size_t i = 0; i < caret; ++i)
        out.put(' ');
    out.put(offset < reply.size() ? "^\n" : "^ (the end of the reply)\n");
}

void print_explanation(Output &out, const explain::Explanation &e, std::string_view reply) {
    out.put("explanation:\n  verdict:     ");
    out.put(e.understood ? "understood\n" : "not understood\n");
    if (e.step) {
        out.put("  step:        ");
        out.put(e.step);
        out.put(": ");
        out.put(e.reason);
        out.put("\n  at byte:     ");
        out.number(static_cast<long long>(e.offset));
        out.put('\n');
        if (e.error_form) {
            out.put("  message:     \"");
            put_escaped(out, e.message);
            out.put("\"\n");
        }
        if (!e.error_form || !e.understood)
            put_excerpt(out, reply, e.offset, "               ");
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

void put_json_explanation(Output &out, const explain::Explanation &e) {
    out.put(",\"explain\":{\"understood\":");
    out.put(e.understood ? "true" : "false");
    put_json_member(out, ",\"step\":", e.step);
    out.put(",\"offset\":");
    if (e.step)
        out.number(static_cast<long long>(e.offset));
    else
        out.put("null");
    put_json_member(out, ",\"reason\":", e.step ? e.reason : nullptr);
    if (e.error_form) {
        put_json_member(out, ",\"error_code\":", e.error_code);
        out.put(",\"message\":");
        put_json(out, e.message);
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

// The reply's storage: one malloc block, released on every path.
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

// Reads fd to its end into buffer, NUL-terminated, refusing more than
// max_size bytes. A regular file's size sizes the buffer at once, so a file
// costs its size and two bytes; other input grows it by doubling.
ReadResult read_all(int fd, size_t max_size, Buffer &buffer, size_t &size) {
    struct stat info {};
    size_t capacity = size_t{1} << 16;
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
        if (size + 1 == buffer.capacity()) {
            size_t grown = buffer.capacity() * 2 < max_size + 2 ? buffer.capacity() * 2 : max_size + 2;
            if (!buffer.reserve(grown))
                return ReadResult::NoMemory;
        }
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

// Reads the reply named by path ("-": standard input); false after saying why.
bool read_reply(const char *path, size_t max_size, Buffer &buffer, size_t &size) {
    bool from_stdin = std::strcmp(path, "-") == 0;
    int fd = from_stdin ? STDIN_FILENO : open(path, O_RDONLY | O_CLOEXEC);
    ReadResult result = fd < 0 ? ReadResult::Failed : read_all(fd, max_size, buffer, size);
    int read_errno = errno;
    if (fd >= 0 && !from_stdin)
        close(fd);
    char limit[64];
    switch (result) {
    case ReadResult::Done:
        return true;
    case ReadResult::NoMemory:
        complain({"out of memory"});
        return false;
    case ReadResult::TooLarge:
        std::snprintf(limit, sizeof limit, "larger than --max-size (%zu bytes)", max_size);
        complain({"cannot read '", path, "': ", limit});
        return false;
    case ReadResult::Failed:
        break;
    }
    complain({"cannot read '", path, "': ", std::strerror(read_errno)});
    return false;
}

// ---- arguments ----

// A command's arguments; options end at "--" or at the first operand.
struct Arguments {
    char **next;
    char **end;
    bool options_ended = false;

    bool empty() const { return next == end; }
    std::string_view take() { return *next++; }
    // The next argument as an option, or empty when it is an operand.
    std::string_view option() {
        while (!options_ended && next != end) {
            std::string_view arg = *next;
            if (arg == "--") {
                options_ended = true;
                ++next;
                continue;
            }
            if (arg.size() < 2 || arg[0] != '-')
                return {};
            ++next;
            return arg;
        }
        return {};
    }
};

// Parses a byte count: decimal digits only, at least 1.
bool parse_size(std::string_view text, size_t &value) {
    if (text.empty() || text.size() > 18)
        return false;
    unsigned long long parsed = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        parsed = parsed * 10 + static_cast<unsigned>(c - '0');
    }
    if (parsed == 0 || parsed > SIZE_MAX / 2)
        return false;
    value = static_cast<size_t>(parsed);
    return true;
}

enum class Parser { Automatic, Overview, Body };

struct ParseOptions {
    bool json = false;
    bool explain = false;
    bool help = false;
    Parser parser = Parser::Automatic;
    size_t max_size = kDefaultMaxSize;
    const char *path = "-";
};

// Reads parse's arguments into options; a usage error returns its exit code.
int read_parse_options(Arguments args, ParseOptions &options) {
    bool overview = false, body = false;
    for (std::string_view arg = args.option(); !arg.empty(); arg = args.option()) {
        if (arg == "--json")
            options.json = true;
        else if (arg == "--explain")
            options.explain = true;
        else if (arg == "--overview")
            overview = true;
        else if (arg == "--body")
            body = true;
        else if (arg == "--help" || arg == "-h")
            options.help = true;
        else if (arg == "--max-size" || arg.starts_with("--max-size=")) {
            std::string_view size_text = arg != "--max-size" ? arg.substr(11) : args.empty() ? "" : args.take();
            if (!parse_size(size_text, options.max_size))
                return usage_error("parse", "--max-size needs a number of bytes from 1 on");
        } else {
            return usage_error("parse", "unknown option '", arg, "'");
        }
    }
    if (overview && body)
        return usage_error("parse", "--overview and --body exclude each other");
    options.parser = overview ? Parser::Overview : body ? Parser::Body : Parser::Automatic;
    if (!args.empty())
        options.path = *args.next++;
    if (!args.empty())
        return usage_error("parse", "more than one FILE");
    return 0;
}

// ---- commands ----

Parser parser_for(std::string_view reply) {
    using namespace reply_format;
    // "OK\tbody\t": the body's success keyword up to its account element.
    const std::string_view body_ok(kBodyOk, kBodyAccountAt);
    if (reply.starts_with(body_ok) || reply.starts_with(kBodyError))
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

int command_parse(const Arguments &args, Output &out) {
    ParseOptions options;
    if (int status = read_parse_options(args, options))
        return status;
    if (options.help) {
        out.put(kParseUsage);
        return finish_output(out, 0);
    }
    Buffer buffer;
    size_t size = 0;
    if (!read_reply(options.path, options.max_size, buffer, size))
        return kExitTrouble;
    char *reply = buffer.data();
    if (size > 0 && reply[size - 1] == '\n')
        reply[--size] = '\0'; // the final newline an editor adds
    if (const void *nul = std::memchr(reply, '\0', size)) {
        char offset[24];
        std::snprintf(offset, sizeof offset, "%zu", static_cast<size_t>(static_cast<const char *>(nul) - reply));
        complain({"warning: the reply holds a NUL byte at offset ", offset, "; parsing up to it"});
    }
    Parser parser = options.parser == Parser::Automatic ? parser_for(reply) : options.parser;
    maild_polled_acc_content content;
    int result = parser == Parser::Body ? maild_parse_body(reply, &content)
                                        : maild_parse_overview(reply, &content);
    // The parse has restored every byte, so the explanation reads the reply as given.
    std::string_view text(reply);
    explain::Explanation explanation;
    if (options.explain)
        explanation = explain::explain(text, parser == Parser::Body ? explain::Parser::Body : explain::Parser::Overview);
    if (options.json) {
        print_json(out, content, result, options.explain ? &explanation : nullptr);
    } else {
        print_readable(out, content, result);
        if (options.explain)
            print_explanation(out, explanation, text);
    }
    maild_free_polled_acc_content(&content);
    return finish_output(out, result == 1 ? kExitUnderstood : kExitNotUnderstood);
}

int command_start(Arguments args, Output &out) {
    bool debug = false;
    for (std::string_view arg = args.option(); !arg.empty(); arg = args.option()) {
        if (arg == "--help" || arg == "-h") {
            out.put(kStartUsage);
            return finish_output(out, 0);
        }
        if (arg != "--debug")
            return usage_error("start", "unknown option '", arg, "'");
        debug = true;
    }
    if (!args.empty())
        return usage_error("start", "takes no operands");
    int launched = maild_start(debug ? 1 : 0);
    out.put(launched == 1   ? "maild is already running; nothing was started\n"
            : launched == 0 ? "maild was launched\n"
                            : "maild could not be launched\n");
    return finish_output(out, launched == -1 ? 1 : 0);
}

int command_time(Arguments args, Output &out) {
    for (std::string_view arg = args.option(); !arg.empty(); arg = args.option()) {
        if (arg != "--help" && arg != "-h")
            return usage_error("time", "STAMP must be a number from 0 to 4294967295");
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
    // A closed pipe is a write error to report, not a reason to die unheard.
    std::signal(SIGPIPE, SIG_IGN);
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
    return usage_error("", "unknown command '", command, "'");
}
