// SPDX-License-Identifier: MIT
// What the explanation's readers share: the reply with its offsets, its
// pieces cut as the platform cuts them, and the checks of a field and a
// number, which the head, the account and the mail list all make.
#ifndef MAILDPARSE_EXPLAIN_READING_H
#define MAILDPARSE_EXPLAIN_READING_H

#include "explain.h"
#include "probe.h"

namespace explain {

using text::part;
constexpr size_t npos = View::npos;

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

inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A field as the library copies it: a carriage return at its end stays in
// the record, where CRLF line ends leave one.
void check_field(Explanation &e, const Reply &reply, View value);

// A number as the library reads it: white space, a sign, digits, and a
// stop at any other byte; bytes after the digits, but a final carriage
// return, are read differently than written.
void check_number(Explanation &e, const Reply &reply, View value);

} // namespace explain

#endif
