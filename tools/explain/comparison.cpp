// SPDX-License-Identifier: MIT
// The explanation held to the library: a record compared with what was read.
#include "comparison.h"

#include "maildparse.h"

#include <string.h>

namespace explain {

namespace {

// A string that the library left null matches nothing, not even an empty view.
bool same(const char *text, View read) {
    return text && strlen(text) == read.size() && memcmp(text, read.data(), read.size()) == 0;
}

long mails_of(const maild_polled_acc_content &record) {
    long mails = 0;
    for (const maild_overview *m = record.overview; m; m = m->next)
        ++mails;
    return mails;
}

} // namespace

bool record_holds(const Explanation &e, const maild_polled_acc_content &record, int result) {
    if (e.understood != (result == 1) || e.mails_taken != mails_of(record))
        return false;
    // A body error is never understood, yet its account may have been read and then has to match
    // too; for a rejected reply the account is skipped.
    const bool account_read = e.error_form ? e.account_understood : e.understood;
    if (account_read && !(same(record.server, e.server) && same(record.user, e.user)))
        return false;
    // The record's text is held to the detail when one follows the account, else to the message.
    if (e.error_form && e.understood && !same(record.text, e.has_detail ? e.detail : e.message))
        return false;
    return true;
}

Explanation explain_parsed(View text, size_t size, ReplyForm form, Splitting &splitting,
                           const maild_polled_acc_content &record, int result) {
    Explanation e = explain(text, form, splitting);
    e.record_differs = !record_holds(e, record, result);
    if (text.size() < size)
        read_past(e, kAfterNul, text.size());
    return e;
}

Agreement hold_to_library(char *reply, ReplyForm format) {
    Agreement agreement;
    maild_polled_acc_content content;
    agreement.result = format == ReplyForm::Body ? maild_parse_body(reply, &content) : maild_parse_overview(reply, &content);
    // Counting and comparing must come before the release, which ends the record's list and
    // strings. The explanation's views point into reply instead, so they last as long as that
    // buffer does.
    agreement.entries = mails_of(content);
    Splitting splitting = Splitting::Unknown;
    agreement.explanation = explain(reply, format, splitting);
    agreement.record_held = record_holds(agreement.explanation, content, agreement.result);
    maild_free_polled_acc_content(&content);
    return agreement;
}

} // namespace explain
