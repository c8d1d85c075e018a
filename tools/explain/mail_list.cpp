// SPDX-License-Identifier: MIT
// The explanation's walk of an overview's mail list: one pass from '<' to
// '<', each mail's fields in order, and where and why a mail stops it.
#include "mail_list.h"

#include "reply_format.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace explain {
namespace {

using namespace reply_format;

// The mail tags with their lengths, measured by the compiler: the walk
// compares them at every field of every mail.
constexpr size_t measured(const char *text, size_t n = 0) { return text[n] ? measured(text, n + 1) : n; }
constexpr size_t kOpenSize[kMailFields] = {measured(kFieldTags[0].open), measured(kFieldTags[1].open),
                                           measured(kFieldTags[2].open), measured(kFieldTags[3].open),
                                           measured(kFieldTags[4].open), measured(kFieldTags[5].open)};
constexpr size_t kMailTagSize = length_of(kMailTag);
constexpr bool tags_fit_from(int field) {
    return field == kMailFields || (kOpenSize[field] >= 4 && kOpenSize[field] + 1 <= 16 && tags_fit_from(field + 1));
}
static_assert(tags_fit_from(0) && kMailTagSize >= 4 && kMailTagSize <= 16, "holds_at compares tags of 4 to 16 bytes");

template <typename Word> inline Word word_at(const char *p) {
    Word w;
    memcpy(&w, p, sizeof w);
    return w;
}

// Whether `text` holds the tag at `at`. Every tag has 4 to 16 bytes, so two
// overlapping loads of its first and last bytes compare it whole: the walk
// compares a tag at every field, where a call to memcmp costs more.
inline bool holds_at(View text, size_t at, const char *tag, size_t size) {
    if (text.size() - at < size)
        return false;
    const char *p = text.data() + at;
    if (size >= 8)
        return word_at<uint64_t>(p) == word_at<uint64_t>(tag) &&
               word_at<uint64_t>(p + size - 8) == word_at<uint64_t>(tag + size - 8);
    if (size >= 4)
        return word_at<uint32_t>(p) == word_at<uint32_t>(tag) &&
               word_at<uint32_t>(p + size - 4) == word_at<uint32_t>(tag + size - 4);
    for (size_t i = 0; i < size; ++i) // a shorter text, the rest of a reply cut inside a tag
        if (p[i] != tag[i])
            return false;
    return true;
}

// The next "<_mail>" from `from`, or the reply's end: where the library cuts
// the list's pieces. With `close`, a closing tag before it is found instead,
// in the same pass: a closing tag begins "</" and "<_mail>" begins "<_", so
// the byte after each '<' tells which one can stand there, and neither can
// overlap the other.
struct Found {
    size_t at;     // the closing tag, or npos
    size_t cut;    // the next "<_mail>", or the reply's end; meaningful when at is npos
};
Found find_close_or_cut(View text, size_t from, const char *close, size_t close_size) {
    const char *const data = text.data();
    for (size_t at = from; at < text.size();) {
        const void *lt = memchr(data + at, '<', text.size() - at);
        if (!lt)
            break;
        at = size_t(static_cast<const char *>(lt) - data);
        if (close && holds_at(text, at, close, close_size))
            return {at, npos};
        if (holds_at(text, at, kMailTag, kMailTagSize))
            return {npos, at};
        ++at;
    }
    return {npos, text.size()};
}

// Why a mail's opening tag `field` is not at `at`; the cut of its piece is
// `cut`. A reply that ends inside the tag was cut there, and says so.
void stop_at_opening(Explanation &e, View text, int field, size_t at, size_t cut) {
    const View open(kFieldTags[field].open, kOpenSize[field]);
    const bool ends_in_tag = cut == text.size() && holds_at(open, 0, text.data() + at, text.size() - at);
    e.stopped_offset = ends_in_tag ? text.size() : at;
    if (field == 0 && at == cut)
        snprintf(e.stop_reason, sizeof e.stop_reason, "%s", "the piece is empty");
    else if (at == cut || ends_in_tag)
        snprintf(e.stop_reason, sizeof e.stop_reason, "the opening tag '%.12s' is missing", kFieldTags[field].open);
    else if (field == 0)
        snprintf(e.stop_reason, sizeof e.stop_reason, "%s", "the piece must begin with '<_from>'");
    else
        snprintf(e.stop_reason, sizeof e.stop_reason, "text between '%.13s' and '%.12s'", kFieldTags[field - 1].close,
                 kFieldTags[field].open);
}

// A field without its closing tag was cut when its piece runs to the
// reply's end and no opening tag of a later field follows; otherwise the
// tag is missing from a reply that goes on.
bool cut_inside_field(View text, int field, size_t at, size_t cut) {
    if (cut != text.size())
        return false;
    const View rest = part(text, at);
    for (int later = field + 1; later < kMailFields; ++later)
        if (rest.find(View(kFieldTags[later].open, kOpenSize[later])) != npos)
            return false;
    return true;
}

// Checks the mail whose piece starts at `at`, and what its fields hold;
// false with the reason and its offset when it ends the walk. `cut` is
// where its piece ends: the next "<_mail>", or the reply's end.
bool check_mail(const Reply &reply, size_t at, Explanation &e, size_t &cut) {
    const View text = reply.text;
    View date, ends_with_cr; // judged once the mail is taken
    for (int i = 0; i < kMailFields; ++i) {
        if (!holds_at(text, at, kFieldTags[i].open, kOpenSize[i])) {
            cut = find_close_or_cut(text, at, nullptr, 0).cut;
            stop_at_opening(e, text, i, at, cut);
            return false;
        }
        at += kOpenSize[i];
        const char *close_tag = kFieldTags[i].close;
        const Found close = find_close_or_cut(text, at, close_tag, kOpenSize[i] + 1);
        if (close.at == npos) {
            cut = close.cut;
            e.stopped_offset = cut_inside_field(text, i, at, cut) ? cut : at;
            snprintf(e.stop_reason, sizeof e.stop_reason, "the closing tag '%.13s' is missing", close_tag);
            return false;
        }
        if (i == kDate)
            date = part(text, at, close.at - at);
        else if (close.at > at && text[close.at - 1] == '\r' && ends_with_cr.empty())
            ends_with_cr = part(text, at, close.at - at);
        at = close.at + kOpenSize[i] + 1;
    }
    check_field(e, reply, ends_with_cr);
    check_number(e, reply, date);
    cut = find_close_or_cut(text, at, nullptr, 0).cut;
    View after = part(text, at, cut - at);
    if (after == "\r" && at + 1 == text.size()) // the reply's last byte
        read_past(e, kCarriageReturn, at);
    else if (!after.empty())
        read_past(e, "text after a mail's '</_attach>'", at);
    return true;
}

} // namespace

void walk_list(Explanation &e, const Reply &reply, View section) {
    e.has_list = true;
    size_t at = reply.at(section) + kMailTagSize;
    for (long mail = 1;; ++mail) {
        size_t cut = npos;
        if (!check_mail(reply, at, e, cut)) {
            // A final empty piece is how a section ends with "<_mail>".
            e.list_stopped = at != reply.text.size();
            e.stopped_mail = mail;
            return;
        }
        ++e.mails_taken;
        if (cut == reply.text.size())
            return;
        at = cut + kMailTagSize;
    }
}

} // namespace explain
