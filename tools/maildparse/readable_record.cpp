// SPDX-License-Identifier: MIT
// The parsed record as a person reads it: a label a field, one line a mail.
#include "readable_record.h"

#include "escaping.h"
#include "record_fields.h"

namespace tool {
namespace {

constexpr size_t kLabelWidth = 15; // "number_marked: "

// "name:" padded to the label column.
void put_label(Output &out, View name) {
    out.put(name);
    out.put(':');
    for (size_t i = name.size() + 1; i < kLabelWidth; ++i)
        out.put(' ');
}

// A text in double quotes, escaped; a null text is the bare word (null).
void put_readable(Output &out, const char *text) {
    if (!text) {
        out.put("(null)");
        return;
    }
    out.put('"');
    put_escaped(out, text);
    out.put('"');
}

// The readable record's word on its result.
const char *result_note(int result, const Display &display) {
    if (display.error_form && display.form == reply_format::ReplyForm::Body)
        return " (error reply)";
    // Understood in part is said whether or not --strict fails it: a
    // partial record must not read as a whole one.
    const bool in_part = result && display.partial;
    if (display.error_form)
        return !result ? " (error reply, not understood)"
               : in_part ? " (error reply understood in part)"
                         : " (error reply understood)";
    if (in_part)
        return " (understood in part)";
    return result ? " (understood)" : " (not understood)";
}

void put_mail_line(Output &out, const maild_overview &m) {
    char date[48];
    out.put("  ");
    put_readable(out, m.uid);
    out.put('\t');
    out.put(utc_date(m.date_sec, date) ? date : "(out of range)");
    out.put('\t');
    out.put(state_name(m.state));
    out.put('\t');
    out.put(attach_name(m.attach));
    out.put('\t');
    put_readable(out, m.from);
    out.put('\t');
    put_readable(out, m.subject);
    out.put('\n');
}

} // namespace

void print_readable(Output &out, const maild_polled_acc_content &c, int result, const Display &display) {
    put_label(out, "result");
    out.number(result);
    out.put(result_note(result, display));
    out.put('\n');
    Field fields[kRecordFields];
    record_fields(c, fields);
    for (const Field &field : fields) {
        put_label(out, field.name);
        if (field.is_number)
            out.number(field.number);
        else
            put_readable(out, field.text);
        out.put('\n');
    }
    long long mails = 0;
    for (const maild_overview *m = c.overview; m; m = m->next)
        ++mails;
    put_label(out, "mails");
    out.number(mails);
    out.put(display.filtered ? (display.only ? ", of which the one with the uid asked for:\n"
                                             : ", none with the uid asked for\n")
                             : "\n");
    if (!mails || (display.filtered && !display.only))
        return;
    // One line a mail, in the columns of its header line.
    out.put("  uid\tdate (UTC)\tstate\tattach\tfrom\tsubject\n");
    for_each_mail(c, display, [&](const maild_overview &m) { put_mail_line(out, m); });
}

} // namespace tool
