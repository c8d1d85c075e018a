// SPDX-License-Identifier: MIT
// The command's printers of a parsed record: readable, JSON and one raw
// field, each from the same table of fields.
#ifndef MAILDPARSE_TOOL_RECORDS_H
#define MAILDPARSE_TOOL_RECORDS_H

#include "explain.h"
#include "maildparse.h"
#include "output.h"

namespace tool {

// What one reply's output shows besides the record.
struct Display {
    long reply;                 // its number in a capture; 0 for a single reply
    uint64_t offset;            // in a capture, the offset of its first byte
    const maild_overview *only; // --uid: the one mail shown
    bool filtered;              // --uid was given
    bool error_form;
    bool body;    // parsed as a body reply, whose error form always gives 0
    bool partial; // not understood as a whole
    bool whole;   // understood, and as a whole
    bool strict;
};

// "YYYY-MM-DD hh:mm:ss" in UTC; false when gmtime cannot represent the time.
bool utc_date(int64_t seconds, char (&text)[48]);

// Whether `name` is a field of the record (or, with `of_mail`, of a mail).
bool is_field(View name, bool of_mail);

// The names of the record's fields, or of a mail's, as "a, b, c".
void field_names(bool of_mail, char (&names)[256]);

void print_readable(Output &out, const maild_polled_acc_content &c, int result, const Display &display);
void print_json(Output &out, const maild_polled_acc_content &c, int result, const Display &display,
                const explain::Explanation *explanation);
// --field: the raw bytes of one field of the record or of the --uid mail,
// or nothing for a null text; false when it was null.
bool put_field(Output &out, const maild_polled_acc_content &c, const Display &display, View field);

// The explanation after a readable record, and as the JSON member "explain".
void print_explanation(Output &out, const explain::Explanation &e, View reply);
void put_json_explanation(Output &out, const explain::Explanation &e);


} // namespace tool

#endif
