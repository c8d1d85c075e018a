// SPDX-License-Identifier: MIT
// The fields of a parsed record and of its mails, named as every output form names them.
#ifndef MAILDPARSE_TOOL_RECORD_FIELDS_H
#define MAILDPARSE_TOOL_RECORD_FIELDS_H

#include "display.h"
#include "writer.h"

#include "maildparse.h"

#include <stddef.h>
#include <stdint.h>

namespace tool {

// A field of a record or a mail: a text (null when absent) or a number.
struct Field {
    View name;
    const char *text;
    long long number;
    bool is_number;
};

constexpr size_t kRecordFields = 9;
constexpr size_t kMailOutputFields = 9; // the mail's six, with date, state_name and attach_name

// The record's fields in output order, each once, for every output form.
void record_fields(const maild_polled_acc_content &c, Field (&fields)[kRecordFields]);

// The same for one mail: date is the readable UTC date of date_sec, written
// into `date`, or null when gmtime cannot represent it.
void mail_fields(const maild_overview &m, char (&date)[48], Field (&fields)[kMailOutputFields]);

const char *state_name(int32_t state);
const char *attach_name(int32_t attach);

// The mails that a display shows: all of them, or the one --uid found.
template <typename Visit> void for_each_mail(const maild_polled_acc_content &c, const Display &display, Visit visit) {
    if (display.filtered) {
        if (display.only)
            visit(*display.only);
        return;
    }
    for (const maild_overview *m = c.overview; m; m = m->next)
        visit(*m);
}

// "YYYY-MM-DD hh:mm:ss" in UTC; false when gmtime cannot represent the time.
bool utc_date(int64_t seconds, char (&text)[48]);

// Whether `name` is a field of the record (or, with `of_mail`, of a mail).
bool is_field(View name, bool of_mail);

// The names of the record's fields, or with `of_mail` those of a mail's
// that the record does not have (uid is both), as "a, b, c".
void field_names(bool of_mail, char (&names)[256]);

// --field: the raw bytes of one field of the record or of the --uid mail,
// or nothing for a null text; false when it was null.
bool put_field(Output &out, const maild_polled_acc_content &c, const Display &display, View field);

} // namespace tool

#endif
