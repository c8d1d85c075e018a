// SPDX-License-Identifier: MIT
// The explanation of a reply as a person reads it: the deciding step, the
// list's stop and what was passed over, each with an excerpt and a caret.
#include "readable_explanation.h"

#include "escaping.h"
#include "reply_format.h"

namespace tool {
namespace {

constexpr size_t kExcerptBefore = 24;
constexpr size_t kExcerptAfter = 40;
constexpr const char *kIndent = "               ";

// The columns a terminal gives a code point that an excerpt shows as it
// is: 1 for the alphabets of one column, 2 for the wide East Asian scripts;
// 0 for the rest (combining marks, emoji, symbols whose width terminals
// disagree on), which an excerpt escapes so that its caret stays exact.
int shown_width(uint32_t cp) {
    if ((cp >= 0xa0 && cp <= 0x2ff) || (cp >= 0x370 && cp <= 0x482) || (cp >= 0x48a && cp <= 0x52f))
        return 1; // Latin, Greek and Cyrillic letters
    if ((cp >= 0x1100 && cp <= 0x115f) || (cp >= 0x2e80 && cp <= 0x303e) || (cp >= 0x3041 && cp <= 0x33ff) ||
        (cp >= 0x3400 && cp <= 0x4dbf) || (cp >= 0x4e00 && cp <= 0x9fff) || (cp >= 0xa000 && cp <= 0xa4cf) ||
        (cp >= 0xac00 && cp <= 0xd7a3) || (cp >= 0xf900 && cp <= 0xfaff) || (cp >= 0xff01 && cp <= 0xff60) ||
        (cp >= 0xffe0 && cp <= 0xffe6))
        return 2; // Hangul, CJK, kana and fullwidth forms
    return 0;
}

bool continues(View reply, size_t at) { return at < reply.size() && (static_cast<unsigned char>(reply[at]) & 0xc0) == 0x80; }

// A cut at `at` moved to the start of the UTF-8 character it falls inside,
// so that an excerpt shows no part of one; an `at` in bytes that are not
// UTF-8 stays.
size_t character_start(View reply, size_t at) {
    for (size_t back = 1; back <= 3 && back <= at && continues(reply, at); ++back) {
        uint32_t cp = 0;
        const size_t lead = at - back;
        if (!continues(reply, lead))
            return utf8_sequence(reinterpret_cast<const unsigned char *>(reply.data()) + lead, reply.size() - lead, cp) >
                           back
                       ? lead
                       : at;
    }
    return at;
}

// Up to a few dozen bytes around offset, escaped, with a caret under it.
void put_excerpt(Output &out, View reply, size_t offset) {
    size_t start = character_start(reply, offset > kExcerptBefore ? offset - kExcerptBefore : 0);
    size_t end = character_start(reply, reply.size() - offset > kExcerptAfter ? offset + kExcerptAfter : reply.size());
    if (end < offset)
        end = offset;
    out.put(kIndent);
    out.put(start > 0 ? "..." : "");
    size_t caret = (start > 0 ? 3 : 0) + put_escaped(out, text::part(reply, start, offset - start), shown_width);
    put_escaped(out, text::part(reply, offset, end - offset), shown_width);
    out.put(end < reply.size() ? "...\n" : "\n");
    out.put(kIndent);
    for (size_t i = 0; i < caret; ++i)
        out.put(' ');
    out.put(offset < reply.size() ? "^\n" : "^ (the end of the reply)\n");
}

// The excerpt of a stretch that was read past or read differently, and a
// word on a carriage return in it, which CRLF line ends leave.
void put_stretch(Output &out, View reply, size_t offset) {
    put_excerpt(out, reply, offset);
    if (text::part(reply, offset, kExcerptAfter).find('\r') != View::npos) {
        out.put(kIndent);
        out.put("(\\r is a carriage return: the reply may have CRLF line ends)\n");
    }
}

void put_quoted(Output &out, View text) {
    out.put('"');
    put_escaped(out, text);
    out.put("\"\n");
}

void print_step(Output &out, const explain::Explanation &e, View reply) {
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
        if (e.account_understood) {
            out.put("  account:     ");
            put_quoted(out, e.account);
        }
    }
    if (!e.error_form || !e.account_understood)
        put_excerpt(out, reply, e.offset);
}

void print_list(Output &out, const explain::Explanation &e, View reply) {
    out.put("  mails taken: ");
    out.number(e.mails_taken);
    out.put('\n');
    if (!e.list_stopped)
        return;
    out.put("  stopped at:  mail ");
    out.number(e.stopped_mail);
    out.put(" at byte ");
    out.number(static_cast<long long>(e.stopped_offset));
    out.put(": ");
    out.put(e.stop_reason);
    out.put('\n');
    put_excerpt(out, reply, e.stopped_offset);
}

// The explanation's word on the reply, apart from the record's result.
const char *explained_verdict(const explain::Explanation &e) {
    if (e.understood)
        return e.partial() ? "understood, not as a whole\n" : "understood\n";
    // Only a body error reply has its account understood and is not:
    // the body parser gives 0 for every error reply.
    if (e.error_form && e.account_understood)
        return "the daemon's error reply (the body parser gives 0 for every one)\n";
    return "not understood\n";
}

} // namespace

void print_explanation(Output &out, const explain::Explanation &e, View reply) {
    out.put("explanation:\n  verdict:     ");
    out.put(explained_verdict(e));
    if (e.step)
        print_step(out, e, reply);
    for (int i = 0; i < e.counters_read; ++i) {
        out.put(i ? kIndent : "  daemon said: ");
        out.put(reply_format::kCounterPrefixes[i]);
        put_quoted(out, e.counters[i]);
    }
    if (e.has_list)
        print_list(out, e, reply);
    if (e.record_differs)
        out.put("  record:      holds other than this explanation read: the platform splits otherwise\n"
                "               than its probe showed, or memory ran out\n");
    for (int i = 0; i < e.ignored_count; ++i) {
        out.put(e.ignored[i].misread ? "  misread:     " : "  ignored:     ");
        out.put(e.ignored[i].what);
        out.put(", from byte ");
        out.number(static_cast<long long>(e.ignored[i].offset));
        out.put('\n');
        put_stretch(out, reply, e.ignored[i].offset);
    }
}

} // namespace tool
