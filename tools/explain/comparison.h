// SPDX-License-Identifier: MIT
// The explanation held to the library: a record compared with what was read.
#ifndef MAILDPARSE_EXPLAIN_COMPARISON_H
#define MAILDPARSE_EXPLAIN_COMPARISON_H

#include "explain.h"
#include "maildparse.h"

namespace explain {

// The explanation of a reply held to the library: the verdict and the
// number of mails of a parse without allocation failures must be the ones
// the explanation gives. The tests and the fuzz targets check it.
struct Agreement {
    Explanation explanation;
    int result = 0;   // the library's
    long entries = 0; // the library's mails
    bool record_held = false;
    bool agrees() const {
        return explanation.understood == (result == 1) && explanation.mails_taken == entries && record_held;
    }
};

// Whether the library's record (`result` and its mails counted) holds what
// the explanation read: the verdict, the mails, the account and the error
// reply's text, the places where a platform's split decides.
bool record_holds(const Explanation &e, const maild_polled_acc_content &record, int result);

// The whole explanation of a reply that the library has parsed into
// `record` with `result`: `text` is the reply up to its first NUL byte, of
// the `size` bytes given; the explanation notes whether the record holds
// what it read, and the bytes after a NUL, which the library never saw.
Explanation explain_parsed(View text, size_t size, ReplyForm form, Splitting &splitting,
                           const maild_polled_acc_content &record, int result);

// Parses the writable reply with the library (which restores it), releases
// the record, and explains the reply as the platform splits.
Agreement hold_to_library(char *reply, ReplyForm format);

} // namespace explain

#endif
