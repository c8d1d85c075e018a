// SPDX-License-Identifier: MIT
// Text escaped for a terminal, and JSON strings, written through the writer.
#ifndef MAILDPARSE_TOOL_ESCAPING_H
#define MAILDPARSE_TOOL_ESCAPING_H

#include "writer.h"

#include <stddef.h>
#include <stdint.h>

namespace tool {

// Length and code point of the valid UTF-8 sequence at p, of the `left`
// bytes there, or 0 when they do not begin with one. Inline: JSON asks it
// for every character past ASCII.
inline size_t utf8_sequence(const unsigned char *p, size_t left, uint32_t &cp) {
    if (p[0] < 0x80) {
        cp = p[0];
        return 1;
    }
    size_t n;
    if ((p[0] & 0xe0) == 0xc0) {
        n = 2;
        cp = p[0] & 0x1fu;
    } else if ((p[0] & 0xf0) == 0xe0) {
        n = 3;
        cp = p[0] & 0x0fu;
    } else if ((p[0] & 0xf8) == 0xf0) {
        n = 4;
        cp = p[0] & 0x07u;
    } else {
        return 0;
    }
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


// The columns a terminal gives a code point past ASCII that is shown as it
// is, or 0 to have it escaped.
typedef int (*ShownWidth)(uint32_t cp);

// Writes text with everything that could steer a terminal escaped, so that
// it stays on one line and shows what it holds; returns the columns used.
// Without shown_width each code point that is shown takes one column.
size_t put_escaped(Output &out, View text, ShownWidth shown_width = nullptr);

// The escape at a byte of a JSON string that is not written as it is: of
// the UTF-8 sequence of `n` bytes and code point cp there (C1, a
// bidirectional control or a separator), or with n = 0 of the byte alone.
// Returns the bytes it stands for.
size_t put_json_escape(Output &out, unsigned char byte, size_t n, uint32_t cp);

// Bytes that a JSON string holds as they are: printable ASCII but the
// quote and the backslash. Other ASCII is escaped; the rest starts UTF-8.
constexpr bool json_plain(int byte) { return byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\'; }
#define JSON_PLAIN_4(b) json_plain(b), json_plain((b) + 1), json_plain((b) + 2), json_plain((b) + 3)
#define JSON_PLAIN_16(b) JSON_PLAIN_4(b), JSON_PLAIN_4((b) + 4), JSON_PLAIN_4((b) + 8), JSON_PLAIN_4((b) + 12)
#define JSON_PLAIN_64(b) JSON_PLAIN_16(b), JSON_PLAIN_16((b) + 16), JSON_PLAIN_16((b) + 32), JSON_PLAIN_16((b) + 48)
constexpr bool kJsonPlain[256] = {JSON_PLAIN_64(0), JSON_PLAIN_64(64), JSON_PLAIN_64(128), JSON_PLAIN_64(192)};
#undef JSON_PLAIN_64
#undef JSON_PLAIN_16
#undef JSON_PLAIN_4

// Code points that a terminal acts on, or that reorder or break what it
// shows: C0, DEL, C1, Unicode's bidirectional controls (the Arabic letter
// mark, the marks, embeddings, overrides and isolates) and the line and
// paragraph separators. They are escaped in every output form. Inline: JSON
// asks it for every character past ASCII.
inline bool steers_terminal(uint32_t cp) {
    if ((cp >= 0xa0 && cp < 0x061c) || cp > 0x2069) // most letters past ASCII, and CJK, first
        return false;
    return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp == 0x061c || cp == 0x200e || cp == 0x200f ||
           (cp >= 0x2028 && cp <= 0x202e) || cp >= 0x2066;
}

// Runs of bytes that need no escape, valid UTF-8 included, go out in one
// copy. A terminated text is read to its terminator, and a view to its end:
// the terminator is not plain, and no UTF-8 sequence runs over it, so a
// text is read once, without measuring it first. False when a byte was not
// part of valid UTF-8, so that the string does not give the bytes back.
template <bool Terminated> inline bool put_json_string(Output &out, const unsigned char *p, const unsigned char *end) {
    out.put('"');
    bool lossless = true;
    const unsigned char *run = p;
    while (Terminated ? *p != '\0' : p < end) {
        if (kJsonPlain[*p]) {
            ++p;
            continue;
        }
        uint32_t cp = 0;
        size_t n = *p >= 0x80 ? utf8_sequence(p, Terminated ? 4 : size_t(end - p), cp) : 0;
        if (n && !steers_terminal(cp)) {
            p += n;
            continue;
        }
        out.put(View(reinterpret_cast<const char *>(run), size_t(p - run)));
        lossless = lossless && (n || *p < 0x80);
        p += put_json_escape(out, *p, n, cp);
        run = p;
    }
    out.put(View(reinterpret_cast<const char *>(run), size_t(p - run)));
    out.put('"');
    return lossless;
}

// A JSON string; a byte that is not part of valid UTF-8 is written as the
// code point of the same value, so the output is always valid JSON, and the
// result is false. Inline, as the record printers write one for every text.
inline bool put_json(Output &out, View text) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text.data());
    return put_json_string<false>(out, p, p + text.size());
}

// The same of a terminated text, read once; a null text is JSON's null.
inline bool put_json_text(Output &out, const char *text) {
    if (text)
        return put_json_string<true>(out, reinterpret_cast<const unsigned char *>(text), nullptr);
    out.put("null");
    return true;
}

// `,"name_hex":` and the bytes of text as hex digits.
void put_json_hex_member(Output &out, View name, View text);

// The text of a member whose key is written; for a text that is not valid
// UTF-8, also the sibling `"name_hex":` with its bytes, from which a script
// gets them back. Inline, as a capture writes three for every mail.
inline void put_json_value_and_hex(Output &out, View name, const char *text) {
    if (!put_json_text(out, text))
        put_json_hex_member(out, name, text);
}

// A member `"name":` and its text (lead: "," or nothing before it), and the
// sibling as above.
void put_json_text_member(Output &out, View lead, View name, View text);
void put_json_text_member(Output &out, View lead, View name, const char *text);

} // namespace tool

#endif
