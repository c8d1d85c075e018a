// SPDX-License-Identifier: MIT
// The command's own reading of the reply formats, to say why a reply was not
// understood and where a mail list stopped. It reads the reply through a
// view, writes nothing and allocates nothing; the differential checks
// hold it to the library's verdict and mail count.
#ifndef MAILDPARSE_EXPLAIN_H
#define MAILDPARSE_EXPLAIN_H

#include "reply_format.h"
#include "text_view.h"

#include <stddef.h>

namespace explain {

using text::View;

using reply_format::ReplyForm;

// What the platform's string-list split does with an empty piece between
// two separators: both are allowed, and the library's record follows it.
// The first and the last piece are kept either way.
// Unknown until a reply holds such a piece: most never do, and the
// platform is asked only then.
enum class Splitting { Unknown, KeepEmpty, DropEmptyBetween };

// A kind of text that the parse read past, or read otherwise than its
// writer may have meant; offset is the first byte of its first occurrence.
struct Ignored {
    const char *what;
    size_t offset;
    bool misread; // read differently, rather than passed over
};

// The bytes after a NUL byte, which the library never sees.
extern const char kAfterNul[];
// A carriage return that ends a field or the reply, and a number that other
// bytes follow: each is reported the same way wherever it stands.
extern const char kCarriageReturn[];
extern const char kNumberFollowed[];

struct Explanation {
    // The step that decided: for a rejected reply the first step that
    // rejected it, for an error reply "error form", else null.
    const char *step = nullptr;
    size_t offset = 0; // the byte the step points at

    View message; // error form: the message, as the daemon wrote it
    View detail;  // overview error form: the detail after the account element
    View account; // error form: the account element, as the daemon wrote it
    // The account's pieces after "server:", "port:" and "user:", once understood.
    View server, port, user;

    // The head's counters as the daemon wrote them, before any recount:
    // the text after "number:", "number_new:" and "number_marked:".
    View counters[reply_format::kCounters];

    long mails_taken = 0;
    long stopped_mail = 0; // 1 for the first mail of the section
    size_t stopped_offset = 0;
    Ignored ignored[8] = {};

    int error_code = 0;
    int counters_read = 0;
    int ignored_count = 0;

    bool understood = false;
    bool error_form = false;
    bool account_understood = false; // error form: its account element was found and understood
    bool has_detail = false;   // a detail follows the account element
    bool has_list = false;     // an overview list section was walked
    bool list_stopped = false; // a piece other than a final empty one stopped the walk
    bool record_differs = false; // set by explain_parsed: the library's record holds other than what was read here

    char reason[160] = {};
    char stop_reason[160] = {};

    // The mail list stopped before its end, or text was read past or read
    // differently: the reply was not understood as a whole.
    bool partial() const { return list_stopped || ignored_count > 0 || record_differs; }
    // The reply was read to its end as the library reads it: understood,
    // or a daemon's error reply (overview or body) with its account, and
    // nothing of it left unread or read differently.
    bool whole() const { return (understood || (error_form && account_understood)) && !partial(); }
};

// Adds a kind of text read past (or with `misread`, read differently) at
// `offset`, once: only its first place is kept.
void read_past(Explanation &e, const char *what, size_t offset, bool misread = false);

// `reply` ends at a terminator, as every reply handed to the library does;
// its pieces are cut as `splitting` says the platform cuts them, which is
// learned with probe_splitting (probe.h), once, at the first empty piece between two
// separators while it is Unknown. Nothing else of the explanation writes or
// allocates anything.
Explanation explain(View reply, ReplyForm format, Splitting &splitting);

} // namespace explain

#endif
