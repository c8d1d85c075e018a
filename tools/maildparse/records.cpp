// SPDX-License-Identifier: MIT
// The record printers: readable, JSON and --field.
#include "records.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

namespace tool {
namespace {

// A field of a record or a mail: a text (null when absent) or a number.
struct Field {
    View name;
    // Borrowed, not copied: it points at the record's or mail's text, a literal or the caller's
    // date buffer, so a Field must not outlive these.
    const char *text;
    long long number;
    // Says which of text and number counts. Neither value could tell by itself, since a null text
    // means absent and 0 is an ordinary number.
    bool is_number;
};

// Names are literals, whose length is known without strlen.
template <size_t N> Field text_field(const char (&name)[N], const char *value) {
    // N counts the literal's terminator, so "uid" comes in as 4 chars and its View has length 3.
    Field field = {View(name, N - 1), value, 0, false};
    return field;
}

template <size_t N> Field number_field(const char (&name)[N], long long value) {
    Field field = {View(name, N - 1), nullptr, value, true};
    return field;
}

// Has to equal the number of assignments in record_fields: the callers' arrays start
// uninitialized, and an element left unset would still be searched and printed.
constexpr size_t kRecordFields = 9;
constexpr size_t kMailFields = 9;

// The record's fields in output order, each once, for every output form.
void record_fields(const maild_polled_acc_content &c, Field (&fields)[kRecordFields]) {
    // Only stores pointers and numbers and never reads a text, so a zeroed record will do for
    // callers that want just the names.
    fields[0] = text_field("server", c.server);
    fields[1] = number_field("port", c.port);
    fields[2] = text_field("user", c.user);
    fields[3] = number_field("number", c.number);
    fields[4] = number_field("number_new", c.number_new);
    fields[5] = number_field("number_marked", c.number_marked);
    fields[6] = number_field("error", c.error);
    fields[7] = text_field("uid", c.uid);
    fields[8] = text_field("text", c.text);
}

// The result is a plain literal, which put_json_mail relies on when it writes it between quotes
// without escaping. A value shown as "other" can still be told from the numeric state beside it in
// JSON.
const char *state_name(int32_t state) {
    switch (state) {
    case MAILD_STATE_READ: return "read";
    case MAILD_STATE_INVISIBLE: return "invisible";
    default: return "other";
    }
}

const char *attach_name(int32_t attach) {
    switch (attach) {
    case MAILD_ATTACH_YES: return "yes";
    case MAILD_ATTACH_MOSTLIKELY: return "mostlikely";
    default: return "other";
    }
}

// The same for one mail: date is the readable UTC date of date_sec, written
// into `date`, or null when gmtime cannot represent it.
void mail_fields(const maild_overview &m, char (&date)[48], Field (&fields)[kMailFields]) {
    fields[0] = text_field("uid", m.uid);
    fields[1] = text_field("from", m.from);
    fields[2] = text_field("subject", m.subject);
    fields[3] = number_field("date_sec", m.date_sec);
    // fields[4] points into the caller's `date`, so that buffer has to live as long as the fields
    // do.
    fields[4] = text_field("date", utc_date(m.date_sec, date) ? date : nullptr);
    fields[5] = number_field("state", m.state);
    fields[6] = text_field("state_name", state_name(m.state));
    fields[7] = number_field("attach", m.attach);
    fields[8] = text_field("attach_name", attach_name(m.attach));
}

// The mails that a display shows: all of them, or the one --uid found.
template <typename Visit> void for_each_mail(const maild_polled_acc_content &c, const Display &display, Visit visit) {
    // A filter that found nothing visits no mail at all, rather than falling back to the whole
    // list.
    if (display.filtered) {
        if (display.only)
            visit(*display.only);
        return;
    }
    for (const maild_overview *m = c.overview; m; m = m->next)
        visit(*m);
}

constexpr size_t kLabelWidth = 15; // "number_marked: "

// "name:" padded to the label column.
void put_label(Output &out, View name) {
    out.put(name);
    out.put(':');
    // The colon counts towards the width: "port" takes 5 columns with it and gets 10 spaces, while
    // "number_marked" takes 14 and gets one.
    for (size_t i = name.size() + 1; i < kLabelWidth; ++i)
        out.put(' ');
}

// A text in double quotes, escaped; a null text is the bare word (null).
void put_readable(Output &out, const char *text) {
    // The missing quotes tell an absent text from an empty one, which prints as "".
    if (!text) {
        out.put("(null)");
        return;
    }
    out.put('"');
    put_escaped(out, text);
    out.put('"');
}

const char *verdict(int result, const Display &display) {
    // Comes before any look at result: a body error reply has result 0 even when it was read, and
    // would otherwise be called not understood.
    if (display.error_form && display.body)
        return " (error reply)";
    // Partial understanding changes the wording only under --strict; without it, a reply with
    // result 1 that was read in part still says "(understood)".
    const bool in_part = result && display.partial && display.strict;
    if (display.error_form)
        return !result ? " (error reply, not understood)"
               : in_part ? " (error reply understood, but not as a whole)"
                         : " (error reply understood)";
    if (in_part)
        return " (understood, but not as a whole)";
    return result ? " (understood)" : " (not understood)";
}

// The column order is repeated by hand in the header line of print_readable, so the two have to
// change together.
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

// A mail's members in the order of mail_fields, written directly: this is
// the most written object of a capture.
void put_json_mail(Output &out, const maild_overview &m) {
    // The keys are spelled out here instead of taken from mail_fields, so a field added, renamed
    // or moved there needs the same change here, or --field and JSON disagree.
    char date[48];
    out.put("\"uid\":");
    put_json_value_and_hex(out, "uid", m.uid);
    out.put(",\"from\":");
    put_json_value_and_hex(out, "from", m.from);
    out.put(",\"subject\":");
    put_json_value_and_hex(out, "subject", m.subject);
    out.put(",\"date_sec\":");
    out.number(m.date_sec);
    out.put(",\"date\":");
    // A date that cannot be represented becomes JSON's null, where the readable form says "(out of
    // range)".
    put_json_text(out, utc_date(m.date_sec, date) ? date : nullptr);
    out.put(",\"state\":");
    out.number(m.state);
    out.put(",\"state_name\":\"");
    out.put(state_name(m.state));
    out.put("\",\"attach\":");
    out.number(m.attach);
    out.put(",\"attach_name\":\"");
    out.put(attach_name(m.attach));
    out.put('"');
}

// The members of one object after its first, without its braces.
void put_json_members(Output &out, const Field *fields, size_t count) {
    // Every member starts with a comma, so the object must already hold one; print_json writes
    // "result" and "whole" first.
    for (size_t i = 0; i < count; ++i) {
        if (!fields[i].is_number) {
            put_json_text_member(out, ",", fields[i].name, fields[i].text);
            continue;
        }
        out.put(",\"");
        out.put(fields[i].name);
        out.put("\":");
        out.number(fields[i].number);
    }
}

// The fields of a mail that holds nothing, for their names.
void blank_mail_fields(char (&date)[48], Field (&fields)[kMailFields]) {
    // The cast only satisfies the struct's non-const pointers; mail_fields stores them and writes
    // nothing through them.
    char *const nothing = const_cast<char *>("");
    const maild_overview mail = {nothing, nothing, nothing, 0, 0, 0, nullptr};
    mail_fields(mail, date, fields);
}

// The names of `fields` as "a, b, c".
void join_names(const Field *fields, size_t count, char (&names)[256]) {
    size_t used = 0;
    names[0] = '\0';
    // snprintf returns the length it wanted, so a list that does not fit pushes `used` to the size
    // or past it and ends the loop, leaving a cut but terminated text.
    for (size_t i = 0; i < count && used < sizeof names; ++i)
        used += size_t(snprintf(names + used, sizeof names - used, "%s%.*s", i ? ", " : "", int(fields[i].name.size()),
                                fields[i].name.data()));
}

// The field called `name` among `fields`, or null.
const Field *find_field(const Field *fields, size_t count, View name) {
    for (size_t i = 0; i < count; ++i)
        if (name == fields[i].name)
            return &fields[i];
    return nullptr;
}

// Writes `value` as `width` digits at `at`, with leading zeros.
void put_digits(char *at, int width, int64_t value) {
    // Fills from the last digit back, so 7 in width 2 gives "07". Digits beyond the width are
    // dropped, no terminator is written, and value must not be negative.
    for (int i = width - 1; i >= 0; --i, value /= 10)
        at[i] = char('0' + value % 10);
}

// Years 1970 to 9999, which most mails are of, without gmtime: the civil
// date of a day count (Howard Hinnant's days_from_civil, inverted).
constexpr int64_t kFastDatesEnd = 253402300800; // 10000-01-01 00:00:00 UTC

void fast_utc_date(int64_t seconds, char (&text)[48]) {
    const int64_t days = seconds / 86400, second_of_day = seconds % 86400;
    // Counting years from 1 March puts the leap day last in its year, so it shifts no other month.
    // An era is 400 years, or 146097 days. For 2000-02-29, days is 11016, shifted 730484, era 4
    // and day_of_era 146096.
    const int64_t shifted = days + 719468; // from 0000-03-01
    const int64_t era = shifted / 146097, day_of_era = shifted - era * 146097;
    // Takes out the leap days before dividing by 365. The last term keeps an era's final day in
    // year 399: (146096 - 100 + 4 - 1) / 365 is 399, and day_of_year is then 365.
    const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // From March, five months in a row have 153 days, which gives the month without a table. Day
    // 365 yields month 11 and day 365 - 337 + 1 = 29.
    const int64_t month_from_march = (5 * day_of_year + 2) / 153;
    const int64_t day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
    const int64_t month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
    // January and February close a year that began the March before, so they belong to the next
    // calendar year: 399 + 1600 + 1 = 2000.
    const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    // Copies 19 characters and the terminator; put_digits then overwrites the zeros alone, which
    // leaves the separators in place.
    memcpy(text, "0000-00-00 00:00:00", 20);
    put_digits(text, 4, year);
    put_digits(text + 5, 2, month);
    put_digits(text + 8, 2, day);
    put_digits(text + 11, 2, second_of_day / 3600);
    put_digits(text + 14, 2, second_of_day / 60 % 60);
    put_digits(text + 17, 2, second_of_day % 60);
}

} // namespace

bool utc_date(int64_t seconds, char (&text)[48]) {
    // Negative seconds must not take the fast path: division truncates towards zero, so -1 would
    // give day 0 and a negative second of the day.
    if (seconds >= 0 && seconds < kFastDatesEnd) {
        fast_utc_date(seconds, text);
        return true;
    }
    time_t t = time_t(seconds);
    struct tm tm = {};
    // Fails when the year does not fit tm_year. `text` is then left unwritten, so callers test the
    // result before they use it.
    if (!gmtime_r(&t, &tm))
        return false;
    // The year is widened before 1900 is added, as the sum could overflow an int near the end of
    // gmtime's range.
    snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d", static_cast<long long>(tm.tm_year) + 1900,
             tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return true;
}

bool is_field(View name, bool of_mail) {
    // The names come from the same tables that the printers use, so a name accepted here is one
    // that put_field can find.
    Field fields[kRecordFields];
    record_fields(maild_polled_acc_content(), fields);
    if (find_field(fields, kRecordFields, name))
        return true;
    if (!of_mail)
        return false;
    char date[48];
    Field of_a_mail[kMailFields];
    blank_mail_fields(date, of_a_mail);
    return find_field(of_a_mail, kMailFields, name) != nullptr;
}

void field_names(bool of_mail, char (&names)[256]) {
    if (of_mail) {
        char date[48];
        Field fields[kMailFields];
        blank_mail_fields(date, fields);
        join_names(fields, kMailFields, names);
    } else {
        Field fields[kRecordFields];
        record_fields(maild_polled_acc_content(), fields);
        join_names(fields, kRecordFields, names);
    }
}

void print_readable(Output &out, const maild_polled_acc_content &c, int result, const Display &display) {
    put_label(out, "result");
    out.number(result);
    out.put(verdict(result, display));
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
    // Counts the whole list even under a filter, so the line tells how many mails were searched.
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

void print_json(Output &out, const maild_polled_acc_content &c, int result, const Display &display,
                const explain::Explanation *explanation) {
    out.put('{');
    // Number 0 marks an input that is a single reply, which has neither a number nor an offset to
    // show.
    if (display.reply) {
        out.put("\"reply\":");
        out.number(display.reply);
        out.put(",\"offset\":");
        out.number(static_cast<long long>(display.offset));
        out.put(',');
    }
    out.put("\"result\":");
    out.number(result);
    out.put(display.whole ? ",\"whole\":true" : ",\"whole\":false");
    Field fields[kRecordFields];
    record_fields(c, fields);
    put_json_members(out, fields, kRecordFields);
    out.put(",\"overview\":[");
    bool first = true;
    for_each_mail(c, display, [&](const maild_overview &m) {
        out.put(first ? "{" : ",{");
        first = false;
        put_json_mail(out, m);
        out.put('}');
    });
    out.put(']');
    if (explanation)
        put_json_explanation(out, *explanation);
    out.put("}\n");
}

bool put_field(Output &out, const maild_polled_acc_content &c, const Display &display, View name) {
    const Field *field = nullptr;
    // Declared outside the block below because `field` may point into of_mail, and its text into
    // `date`, until the value is written at the end.
    char date[48];
    Field of_mail[kMailFields];
    // The found mail is searched before the record, so a name both have, such as "uid", gives the
    // mail's value; "server" still falls through to the record.
    if (display.only) {
        mail_fields(*display.only, date, of_mail);
        field = find_field(of_mail, kMailFields, name);
    }
    Field fields[kRecordFields];
    record_fields(c, fields);
    if (!field)
        field = find_field(fields, kRecordFields, name);
    if (!field)
        return false;
    // The bare value goes out, with no quotes, escapes or line end; in a capture put_reply adds
    // the separator.
    if (field->is_number)
        out.number(field->number);
    else if (field->text)
        out.put(field->text);
    // An empty text counts as shown and a null one does not, though both write nothing; put_reply
    // bases its warning and the failure status on this.
    return field->is_number || field->text;
}

} // namespace tool
