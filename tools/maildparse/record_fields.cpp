// SPDX-License-Identifier: MIT
// The fields of a parsed record and of its mails, and --field.
#include "record_fields.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

namespace tool {
namespace {

// Names are literals, whose length is known without strlen.
template <size_t N> Field text_field(const char (&name)[N], const char *value) {
    // N counts the literal's terminator, so "uid", an array of 4, gives a View of 3 bytes.
    Field field = {View(name, N - 1), value, 0, false};
    return field;
}

template <size_t N> Field number_field(const char (&name)[N], long long value) {
    Field field = {View(name, N - 1), nullptr, value, true};
    return field;
}

// The fields of a mail that holds nothing, for their names.
void blank_mail_fields(char (&date)[48], Field (&fields)[kMailOutputFields]) {
    char *const nothing = const_cast<char *>("");
    // The values are fillers, as the callers read the names alone; the cast serves the struct's
    // non-const text members.
    const maild_overview mail = {nothing, nothing, nothing, 0, 0, 0, nullptr};
    mail_fields(mail, date, fields);
}

// The names of `fields` as "a, b, c".
// The fields' names, but those that `taken` holds already.
void join_names(const Field *fields, size_t count, const Field *taken, size_t taken_count, char (&names)[256]) {
    // snprintf returns the length it wanted, not what it stored, so after a truncation used is 256
    // or more; the loop then stops before sizeof names - used can wrap.
    size_t used = 0;
    names[0] = '\0';
    for (size_t i = 0; i < count && used < sizeof names; ++i) {
        bool named = false;
        for (size_t j = 0; j < taken_count && !named; ++j)
            named = fields[i].name == taken[j].name;
        // The comma depends on used, not on i: with a mail's first field, uid, left out, the list
        // still begins "from, subject" without a leading comma.
        if (!named)
            used += size_t(snprintf(names + used, sizeof names - used, "%s%.*s", used ? ", " : "",
                                    int(fields[i].name.size()), fields[i].name.data()));
    }
}

const Field *find_field(const Field *fields, size_t count, View name) {
    for (size_t i = 0; i < count; ++i)
        if (name == fields[i].name)
            return &fields[i];
    return nullptr;
}

// Fills from the right, so a short value gets leading zeros: 7 in width 2 becomes "07". The value
// must not be negative, and digits beyond the width are dropped.
void put_digits(char *at, int width, int64_t value) {
    for (int i = width - 1; i >= 0; --i, value /= 10)
        at[i] = char('0' + value % 10);
}

// Years 1970 to 9999, which most mails are of, without gmtime: the civil
// date of a day count (Howard Hinnant's days_from_civil, inverted).
constexpr int64_t kFastDatesEnd = 253402300800; // 10000-01-01 00:00:00 UTC

// Needs 0 <= seconds < kFastDatesEnd, which utc_date checks first. For 1766400000, days is 20444
// and second_of_day 38400; shifted 739912 gives era 5, day_of_era 9427, year_of_era 25,
// day_of_year 296 and month_from_march 9, hence 2025-12-22 10:40:00.
void fast_utc_date(int64_t seconds, char (&text)[48]) {
    const int64_t days = seconds / 86400, second_of_day = seconds % 86400;
    // Years here begin on 1 March, so a leap day comes last in its year and shifts no month's
    // start. An era is 400 years, or 146097 days.
    const int64_t shifted = days + 719468; // from 0000-03-01
    const int64_t era = shifted / 146097, day_of_era = shifted - era * 146097;
    // Takes out the leap days passed so far, so that dividing by 365 does not reach the next year
    // early; the last term is for the era's final day, 146096, which would otherwise give year
    // 400.
    const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t month_from_march = (5 * day_of_year + 2) / 153;
    const int64_t day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
    const int64_t month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
    // January and February end a year counted from March but belong to the next civil year.
    const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    memcpy(text, "0000-00-00 00:00:00", 20);
    put_digits(text, 4, year);
    put_digits(text + 5, 2, month);
    put_digits(text + 8, 2, day);
    put_digits(text + 11, 2, second_of_day / 3600);
    put_digits(text + 14, 2, second_of_day / 60 % 60);
    put_digits(text + 17, 2, second_of_day % 60);
}

} // namespace

void record_fields(const maild_polled_acc_content &c, Field (&fields)[kRecordFields]) {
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

// The date field points into the caller's buffer, which must therefore live as long as the fields
// are used.
void mail_fields(const maild_overview &m, char (&date)[48], Field (&fields)[kMailOutputFields]) {
    fields[0] = text_field("uid", m.uid);
    fields[1] = text_field("from", m.from);
    fields[2] = text_field("subject", m.subject);
    fields[3] = number_field("date_sec", m.date_sec);
    fields[4] = text_field("date", utc_date(m.date_sec, date) ? date : nullptr);
    fields[5] = number_field("state", m.state);
    fields[6] = text_field("state_name", state_name(m.state));
    fields[7] = number_field("attach", m.attach);
    fields[8] = text_field("attach_name", attach_name(m.attach));
}

bool utc_date(int64_t seconds, char (&text)[48]) {
    if (seconds >= 0 && seconds < kFastDatesEnd) {
        fast_utc_date(seconds, text);
        return true;
    }
    time_t t = time_t(seconds);
    struct tm tm = {};
    if (!gmtime_r(&t, &tm))
        return false;
    // The year is widened before 1900 is added, as the sum could overflow an int for the latest
    // years gmtime_r accepts.
    snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d", static_cast<long long>(tm.tm_year) + 1900,
             tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return true;
}

bool is_field(View name, bool of_mail) {
    Field fields[kRecordFields];
    record_fields(maild_polled_acc_content(), fields);
    if (find_field(fields, kRecordFields, name))
        return true;
    if (!of_mail)
        return false;
    char date[48];
    Field of_a_mail[kMailOutputFields];
    blank_mail_fields(date, of_a_mail);
    return find_field(of_a_mail, kMailOutputFields, name) != nullptr;
}

void field_names(bool of_mail, char (&names)[256]) {
    Field record[kRecordFields];
    record_fields(maild_polled_acc_content(), record);
    if (of_mail) {
        char date[48];
        Field fields[kMailOutputFields];
        blank_mail_fields(date, fields);
        join_names(fields, kMailOutputFields, record, kRecordFields, names);
    } else {
        join_names(record, kRecordFields, nullptr, 0, names);
    }
}

bool put_field(Output &out, const maild_polled_acc_content &c, const Display &display, View name) {
    const Field *field = nullptr;
    char date[48];
    // This array and the record's stand at function scope because field points into one of them
    // until the return.
    Field of_mail[kMailOutputFields];
    // The mail is searched first, so uid gives the shown mail's own; a name it lacks, such as
    // server, still comes from the record.
    if (display.only) {
        mail_fields(*display.only, date, of_mail);
        field = find_field(of_mail, kMailOutputFields, name);
    }
    Field fields[kRecordFields];
    record_fields(c, fields);
    if (!field)
        field = find_field(fields, kRecordFields, name);
    if (!field)
        return false;
    if (field->is_number)
        out.number(field->number);
    else if (field->text)
        out.put(field->text);
    // An empty text is not null, so it gives true though it writes nothing; a number gives true
    // even when it is 0.
    return field->is_number || field->text;
}

} // namespace tool
