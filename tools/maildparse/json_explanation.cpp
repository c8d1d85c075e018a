// SPDX-License-Identifier: MIT
// The explanation of a reply as the JSON member "explain".
#include "json_explanation.h"

#include "escaping.h"
#include "reply_format.h"

namespace tool {
namespace {

// The name is written raw, so the caller supplies the punctuation, quotes and colon with it, as in
// ,"reason": below. The result of put_json is ignored, so no hex sibling follows these texts.
void put_json_member(Output &out, const char *name, const char *text) {
    out.put(name);
    if (text)
        put_json(out, text);
    else
        out.put("null");
}

void put_json_member(Output &out, const char *name, long long value) {
    out.put(name);
    out.number(value);
}

// A text of the reply, or null when it is not there.
void put_json_part(Output &out, View lead, View name, bool there, View text) {
    // An empty text that is there gives "", while a missing one gives null through the overload
    // for terminated texts, so a reader can tell the two apart.
    if (there)
        put_json_text_member(out, lead, name, text);
    else
        put_json_text_member(out, lead, name, static_cast<const char *>(nullptr));
}

void put_json_error(Output &out, const explain::Explanation &e) {
    put_json_member(out, ",\"error_code\":", e.error_code);
    put_json_text_member(out, ",", "message", e.message);
    put_json_part(out, ",", "detail", e.has_detail, e.detail);
    put_json_part(out, ",", "account", e.account_understood, e.account);
}

// The counters the head got to, as written; null for those it did not.
void put_json_counters(Output &out, const explain::Explanation &e) {
    out.put(",\"counters\":");
    // With no counter read the member is a plain null, not an object of three nulls.
    if (e.counters_read == 0) {
        out.put("null");
        return;
    }
    // The loop below indexes this table up to reply_format::kCounters, so a change to that count
    // needs a matching key here.
    static const char *const kKeys[] = {"number", "number_new", "number_marked"};
    // The first lead opens the object and later ones separate its members. With two counters read,
    // the first two keys hold their text and number_marked is null.
    for (int i = 0; i < reply_format::kCounters; ++i)
        put_json_part(out, i ? "," : "{", kKeys[i], i < e.counters_read, e.counters[i]);
    out.put('}');
}

void put_json_list(Output &out, const explain::Explanation &e) {
    put_json_member(out, ",\"mails_taken\":", e.mails_taken);
    // Present in either case: an object when the list stopped early, else null, so a script can
    // test one key.
    out.put(",\"stopped_at\":");
    if (e.list_stopped) {
        put_json_member(out, "{\"mail\":", e.stopped_mail);
        put_json_member(out, ",\"offset\":", static_cast<long long>(e.stopped_offset));
        put_json_member(out, ",\"reason\":", e.stop_reason);
        out.put('}');
    } else {
        out.put("null");
    }
}

} // namespace

// The output begins with a comma, so the caller must already have written a member of the
// enclosing object, as print_json does, and must close that object itself.
void put_json_explanation(Output &out, const explain::Explanation &e) {
    out.put(",\"explain\":{\"understood\":");
    out.put(e.understood ? "true" : "false");
    out.put(",\"whole\":");
    out.put(e.whole() ? "true" : "false");
    // A null step makes the offset and the reason null too, whatever those fields hold; the three
    // keys are written regardless.
    put_json_member(out, ",\"step\":", e.step);
    out.put(",\"offset\":");
    if (e.step)
        out.number(static_cast<long long>(e.offset));
    else
        out.put("null");
    put_json_member(out, ",\"reason\":", e.step ? e.reason : nullptr);
    // These members appear only for an error form; for other replies the keys are absent, not
    // null.
    if (e.error_form)
        put_json_error(out, e);
    put_json_counters(out, e);
    put_json_list(out, e);
    out.put(",\"ignored\":[");
    // With nothing ignored the loop writes nothing and the member is an empty array.
    for (int i = 0; i < e.ignored_count; ++i) {
        put_json_member(out, i ? ",{\"what\":" : "{\"what\":", e.ignored[i].what);
        put_json_member(out, ",\"offset\":", static_cast<long long>(e.ignored[i].offset));
        out.put(e.ignored[i].misread ? ",\"read_differently\":true}" : ",\"read_differently\":false}");
    }
    out.put("]}");
}

} // namespace tool
