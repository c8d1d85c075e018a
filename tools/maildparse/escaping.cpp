// SPDX-License-Identifier: MIT
// Text escaped for a terminal, and JSON strings.
#include "escaping.h"

namespace tool {
namespace {

// The two-character escape of a byte that has one, else null.
const char *short_escape(uint32_t cp) {
    switch (cp) {
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '"': return "\\\"";
    case '\\': return "\\\\";
    default: return nullptr;
    }
}

// Digits are filled from the last place backwards, lowest four bits first, so 0x1b with two digits
// gives "1b" and with four "001b". At most eight digits fit in the local array, and value bits
// above the requested digits are dropped. The result is the number of characters written, which
// put_escaped adds to its columns.
size_t put_hex(Output &out, View prefix, int digits, unsigned value) {
    static const char kHex[] = "0123456789abcdef";
    char text[8];
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[i] = kHex[value & 0xf];
    out.put(prefix);
    out.put(View(text, size_t(digits)));
    return prefix.size() + size_t(digits);
}

// The bytes of text as a JSON string of lowercase hex digits, two a byte.
void put_json_hex(Output &out, View text) {
    out.put('"');
    for (char c : text)
        put_hex(out, "", 2, static_cast<unsigned char>(c));
    out.put('"');
}

} // namespace

size_t put_escaped(Output &out, View text, ShownWidth shown_width) {
    size_t columns = 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text.data());
    const unsigned char *end = p + text.size();
    while (p < end) {
        uint32_t cp = 0;
        size_t n = utf8_sequence(p, size_t(end - p), cp);
        // A byte that begins no valid sequence is escaped alone and decoding resumes at the very
        // next byte, so 0xff followed by 'A' shows as \xffA.
        if (n == 0) {
            columns += put_hex(out, "\\x", 2, *p++);
            continue;
        }
        // Zero means "escape it". The callback is asked only past ASCII, and never for a code
        // point that steers the terminal, so it cannot let one through.
        const int width = steers_terminal(cp) ? 0 : cp < 0x80 || !shown_width ? 1 : shown_width(cp);
        // This comes before the width test because the quote and the backslash have width 1 and
        // would otherwise go out bare. Doubling the backslash keeps a literal \x1b in the text
        // distinct from an escaped byte 0x1b.
        if (const char *escape = short_escape(cp)) {
            out.put(escape);
            columns += 2;
        } else if (width > 0) {
            out.put(View(reinterpret_cast<const char *>(p), n));
            columns += size_t(width);
        } else {
            columns += cp < 0x80 ? put_hex(out, "\\x", 2, cp) : cp > 0xffff ? put_hex(out, "\\U", 8, cp) : put_hex(out, "\\u", 4, cp);
        }
        p += n;
    }
    return columns;
}

void put_json_hex_member(Output &out, View name, View text) {
    out.put(",\"");
    out.put(name);
    out.put("_hex\":");
    put_json_hex(out, text);
}

void put_json_text_member(Output &out, View lead, View name, View text) {
    out.put(lead);
    out.put('"');
    out.put(name);
    out.put("\":");
    if (!put_json(out, text))
        put_json_hex_member(out, name, text);
}

void put_json_text_member(Output &out, View lead, View name, const char *text) {
    out.put(lead);
    out.put('"');
    out.put(name);
    out.put("\":");
    put_json_value_and_hex(out, name, text);
}

size_t put_json_escape(Output &out, unsigned char byte, size_t n, uint32_t cp) {
    if (n) {
        put_hex(out, "\\u", 4, cp);
        return n;
    }
    if (byte == '"' || byte == '\\') {
        const char escape[2] = {'\\', char(byte)};
        out.put(View(escape, 2));
    } else {
        put_hex(out, "\\u", 4, byte); // any other byte as its code point, \u00XX
    }
    return 1;
}

} // namespace tool
