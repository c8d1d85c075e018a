// SPDX-License-Identifier: MIT
// `maildparse parse`: reads one reply or a capture, parses each reply in
// place with the library, and writes its record and warnings.
#include "commands.h"

#include "comparison.h"
#include "explain.h"
#include "input.h"
#include "json_record.h"
#include "maildparse.h"
#include "messages.h"
#include "readable_explanation.h"
#include "readable_record.h"
#include "record_fields.h"
#include "reply_format.h"
#include "status.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace tool {
namespace {

using reply_format::ReplyForm;

ReplyForm form_of(View reply) {
    using namespace reply_format;
    // "OK\tbody\t": the body's success keyword up to its account element.
    const View body_ok(kBodyOk, kBodyAccountAt);
    if (text::begins_with(reply, body_ok) || text::begins_with(reply, kBodyError))
        return ReplyForm::Body;
    return ReplyForm::Overview;
}

ReplyForm form_for(const ParseOptions &o, View reply) { return o.form_forced ? o.form : form_of(reply); }

// Where a reply came from: its input, and in a capture its number and the
// offset of its first byte.
struct Source {
    const char *path;
    long reply; // 0: the input is one reply
    uint64_t offset;
};

// "maildparse: warning: FILE: " or "... FILE reply N: ", then the parts.
template <typename... Parts> void complain_with_source(const Source &source, const Parts &...parts) {
    char number[32] = "";
    if (source.reply)
        snprintf(number, sizeof number, " reply %ld", source.reply);
    complain("warning: ", echo(source.path), number, ": ", parts...);
}

// The first text read past or read differently, but the bytes after a NUL,
// which have a warning of their own; null when there is none.
const explain::Ignored *first_stretch(const explain::Explanation &e) {
    for (int i = 0; i < e.ignored_count; ++i)
        if (e.ignored[i].what != explain::kAfterNul)
            return &e.ignored[i];
    return nullptr;
}

// The warning of a reply understood in part: where its list stopped, or
// else the first text that was read past or read differently.
void warn_if_partial(const explain::Explanation &e, const Source &source) {
    char where[96];
    if (e.list_stopped) {
        snprintf(where, sizeof where, "mail list stopped at mail %ld (byte %zu): ", e.stopped_mail, e.stopped_offset);
        complain_with_source(source, where, e.stop_reason, "; the daemon's number: was ",
                             echo(e.counters_read ? e.counters[0] : View("")));
    } else if (const explain::Ignored *stretch = first_stretch(e)) {
        snprintf(where, sizeof where, "text %s from byte %zu: ", stretch->misread ? "read differently" : "ignored",
                 stretch->offset);
        complain_with_source(source, where, stretch->what,
                             stretch->what == explain::kCarriageReturn ? "; the reply may have CRLF line ends" : "");
    }
}

// Whether text begins as a daemon's reply does, so that a NUL byte or a
// line end before it ends a reply of a capture.
bool begins_a_reply(View text) {
    return (text.size() >= 3 && memcmp(text.data(), "OK\t", 3) == 0) ||
           (text.size() >= 6 && memcmp(text.data(), "ERROR\t", 6) == 0);
}

// An input that holds more than one reply, read as one: the bytes after a
// NUL byte, or a line of an overview reply after its first, begin a reply.
// A hint names the option that reads it as a capture.
void hint_if_capture(View input, ReplyForm form, const char *path) {
    const char *option = nullptr;
    const char *nul = static_cast<const char *>(memchr(input.data(), '\0', input.size()));
    if (nul && begins_a_reply(text::part(input, size_t(nul - input.data()) + 1)))
        option = "separated by NUL bytes: parse it with -z";
    for (size_t line = input.find('\n'); !option && form == ReplyForm::Overview && line != View::npos;
         line = input.find('\n', line + 1))
        if (begins_a_reply(text::part(input, line + 1)))
            option = "one a line: parse it with --lines";
    if (option)
        complain("hint: ", echo(path), ": holds more than one reply, ", option);
}

void warn_about_nul(size_t at, const Source &source) {
    char offset[80];
    snprintf(offset, sizeof offset, "the reply holds a NUL byte at offset %zu; parsing up to it", at);
    complain_with_source(source, offset);
}

// The reply up to its first NUL byte, which the library stops at; a NUL
// byte inside is warned of. A capture cut at NUL bytes holds none.
View reply_text(const ParseOptions &o, const char *reply, size_t size, const Source &source) {
    const char *nul = o.capture == Capture::Null ? nullptr : static_cast<const char *>(memchr(reply, '\0', size));
    if (!nul)
        return View(reply, size);
    if (!o.quiet)
        warn_about_nul(size_t(nul - reply), source);
    return View(reply, size_t(nul - reply));
}

void put_reply_header(Output &out, const Source &source, size_t size) {
    char header[96];
    out.put_printed(header, sizeof header,
                    snprintf(header, sizeof header, "== reply %ld (bytes %llu to %llu)\n", source.reply,
                             static_cast<unsigned long long>(source.offset),
                             static_cast<unsigned long long>(source.offset) + size));
}

// The library's verdict of a parse: the daemon's error reply, when the
// library read one (an overview error reply with its account, or a body
// error reply, whose result is always 0, with its account), is told apart
// from a reply that was understood and from one that was not.
Verdict parse_verdict(ReplyForm form, View text, const maild_polled_acc_content &content, int result) {
    using namespace reply_format;
    if (form == ReplyForm::Body ? text::begins_with(text, kBodyError) && content.server && content.user
                               : text::begins_with(text, kOverviewError) && result == 1)
        return Verdict::DaemonError;
    return result == 1 ? Verdict::Understood : Verdict::NotUnderstood;
}

// The explanation runs only for what reads it: --explain, JSON's whole, the
// readable verdict, --strict and the warnings, not --field --quiet.
bool needs_explanation(const ParseOptions &o) { return o.explain || !o.field || o.strict || !o.quiet; }

// A reply as parsed, with what its output shows.
struct Parsed {
    View text; // up to a NUL byte
    size_t size;
    const Source &source;
    const maild_polled_acc_content &content;
    int result;
    const explain::Explanation &e;
    const Display &display;
};

// Writes the reply's output in the form the options ask for; false when
// nothing was shown: a null --field, or with --uid no such mail.
bool put_reply(const ParseOptions &o, Output &out, const Parsed &p) {
    if (o.uid && !p.display.only && o.capture != Capture::None)
        return false;
    if (o.field) {
        const bool shown = (!o.uid || p.display.only) && put_field(out, p.content, p.display, o.field);
        if (o.capture != Capture::None)
            out.put(o.capture == Capture::Null ? '\0' : '\n');
        else if (shown && o.field_line_end)
            out.put('\n');
        // A null field writes nothing, as an empty one does: the warning tells them apart.
        if (!shown && (!o.uid || p.display.only) && !o.quiet)
            complain_with_source(p.source, "the field '", echo(o.field), "' is null");
        return shown;
    }
    if (o.json) {
        print_json(out, p.content, p.result, p.display, o.explain ? &p.e : nullptr);
    } else {
        if (p.source.reply)
            put_reply_header(out, p.source, p.size);
        print_readable(out, p.content, p.result, p.display);
        if (o.explain)
            print_explanation(out, p.e, p.text);
    }
    return true;
}

// Parses one reply, in place, and writes its output; the reply's verdict. `splitting` is the platform's, once a reply has needed it. With
// --uid, `found` says whether it holds the mail, and in a capture only a
// reply that does is written, as grep writes only the lines that match.
Verdict handle_reply(const ParseOptions &o, Output &out, char *reply, size_t size, const Source &source,
                 explain::Splitting &splitting, bool &found) {
    const View text = reply_text(o, reply, size, source);
    ReplyForm form = form_for(o, text);
    maild_polled_acc_content content;
    int result = form == ReplyForm::Body ? maild_parse_body(reply, &content) : maild_parse_overview(reply, &content);
    // The parse has restored every byte, so the explanation reads the reply as given.
    const explain::Explanation e =
        needs_explanation(o) ? explain::explain_parsed(text, size, form, splitting, content, result) : explain::Explanation();
    Display display;
    display.reply = source.reply;
    display.offset = source.offset;
    display.filtered = o.uid != nullptr;
    display.error_form = e.error_form;
    display.form = form;
    display.partial = e.partial();
    display.whole = e.whole() && (result == 1 || e.error_form);
    if (o.uid)
        display.only = maild_overview_find(content.overview, o.uid);
    found = display.only != nullptr;
    if (o.uid && form == ReplyForm::Body && !o.quiet)
        complain_with_source(source, "--uid searches an overview reply's mail list, and this is a body reply");
    const Verdict library_verdict = parse_verdict(form, text, content, result);
    if (!o.quiet && result == 1)
        warn_if_partial(e, source);
    if (!o.quiet && !o.explain && library_verdict == Verdict::NotUnderstood)
        complain_with_source(source, "the reply was not understood; --explain says why");
    const bool shown = put_reply(o, out, Parsed{text, size, source, content, result, e, display});
    const bool body_cut = text.size() < size && o.field && View(o.field) == "text";
    const bool as_asked = !(o.strict && display.partial) && !(o.uid && !display.only) && shown && !body_cut;
    const Verdict verdict = as_asked ? library_verdict : Verdict::NotAsAsked;
    maild_free_polled_acc_content(&content);
    return verdict;
}

// One reply: the whole input. An overview reply's final newline is an
// editor's, and dropped; a body reply's body is every byte to the end.
int parse_one(const ParseOptions &o, const Input &input, Output &out) {
    Buffer buffer;
    size_t size = 0;
    ReadResult result = input.fd() < 0 ? ReadResult::Failed : read_all(input.fd(), o.max_size, buffer, size);
    if (result != ReadResult::Done) {
        complain_about_read(input, 0, result, o.max_size, input.fd() < 0 ? input.open_errno() : errno);
        return kExitTrouble;
    }
    char *reply = buffer.data();
    if (size > 0 && reply[size - 1] == '\n' && form_for(o, View(reply, size)) == ReplyForm::Overview)
        reply[--size] = '\0';
    const ReplyForm form = form_for(o, View(reply, size));
    if (!o.quiet)
        hint_if_capture(View(reply, size), form, input.name());
    const Source source = {input.name(), 0, 0};
    bool found = false;
    explain::Splitting splitting = explain::Splitting::Unknown;
    return finish_output(out, exit_status(handle_reply(o, out, reply, size, source, splitting, found)));
}

// A capture: every reply in order, each parsed on its own.
int parse_capture(const ParseOptions &o, const Input &input, Output &out) {
    if (input.fd() < 0) {
        complain_about_read(input, 0, ReadResult::Failed, o.max_size, input.open_errno());
        return kExitTrouble;
    }
    CaptureReader capture(input.fd(), o.capture == Capture::Null ? '\0' : '\n', o.max_size);
    explain::Splitting splitting = explain::Splitting::Unknown;
    Verdict verdict = Verdict::Understood;
    bool found_any = false;
    for (long number = 1;; ++number) {
        char *reply;
        size_t size;
        uint64_t offset;
        ReadResult result = capture.next(reply, size, offset);
        if (result != ReadResult::Done) {
            const int read_errno = errno;
            finish_output(out, exit_status(verdict)); // the replies before it are written first
            complain_about_read(input, number, result, o.max_size, read_errno);
            return kExitTrouble;
        }
        if (!reply) // with --uid, no reply holding the mail is a failure too
            return finish_output(out, exit_status(o.uid && !found_any ? Verdict::NotAsAsked : verdict));
        const Source source = {input.name(), number, offset};
        bool found = false;
        const Verdict replied = handle_reply(o, out, reply, size, source, splitting, found);
        if (!o.uid || found) // as grep, a capture with --uid is judged by the replies that hold the mail
            verdict = worse(verdict, replied);
        found_any = found_any || found;
    }
}

} // namespace

int command_parse(Arguments args, Output &out) {
    ParseOptions options;
    if (int status = read_parse_options(args, options))
        return status;
    if (options.help) {
        out.put(kParseUsage);
        return finish_output(out, 0);
    }
    // On a terminal a field ends its line, so that the prompt does not run
    // on; a file or a pipe gets the field's bytes alone, a body byte for byte.
    options.field_line_end = isatty(STDOUT_FILENO) == 1;
    Input input(options.path);
    return options.capture == Capture::None ? parse_one(options, input, out) : parse_capture(options, input, out);
}

} // namespace tool
