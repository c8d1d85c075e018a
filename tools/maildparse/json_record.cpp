// SPDX-License-Identifier: MIT
// The parsed record as one JSON object.
#include "json_record.h"

#include "escaping.h"
#include "json_explanation.h"
#include "record_fields.h"

namespace tool {
namespace {

// A mail's members in the order of mail_fields, written directly: this is
// the most written object of a capture.
void put_json_mail(Output &out, const maild_overview &m) {
    char date[48];
    out.put("\"uid\":");
    put_json_value_and_hex(out, "uid", m.uid);
    out.put(",\"from\":");
    put_json_value_and_hex(out, "from", m.from);
    out.put(",\"subject\":");
    put_json_value_and_hex(out, "subject", m.subject);
    out.put(",\"date_sec\":");
    out.number(m.date_sec);
    // A date is digits, dashes, a space and colons: a JSON string as it is.
    const bool dated = utc_date(m.date_sec, date);
    out.put(dated ? ",\"date\":\"" : ",\"date\":null");
    if (dated) {
        out.put(date);
        out.put('"');
    }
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

} // namespace

void print_json(Output &out, const maild_polled_acc_content &c, int result, const Display &display,
                const explain::Explanation *explanation) {
    out.put('{');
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

} // namespace tool
