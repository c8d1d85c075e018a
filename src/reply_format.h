// SPDX-License-Identifier: MIT
// The daemon's reply formats: keywords, markers, tags, words and fixed
// offsets. The library, the command's explanation, the benchmark floors and
// the fuzz dictionary's check all read them from here, so a change to the
// format is made once.
//
// Words and prefixes are literals, which the linker merges with their equals.
// Markers and tables are arrays: a 32-bit ARM library reaches all arrays
// through one anchor, each literal through a pointer of its own, and a table
// of pointers would cost a relocation for each entry. The compiler lays the
// arrays out in the reverse of the order below, which is chosen to leave the
// least alignment padding between them.
#ifndef MAILDPARSE_REPLY_FORMAT_H
#define MAILDPARSE_REPLY_FORMAT_H

#include <stddef.h>

namespace reply_format {

template <size_t N> constexpr size_t length_of(const char (&)[N]) { return N - 1; }

// ---- the account element, shared by both replies ----

constexpr const char *kAccountSeparator = ",";
constexpr int kAccountPieces = 3;
// In both error forms the account element follows this marker.
constexpr char kServerMarker[] = "\tserver:";
constexpr const char *kServerPrefix = "server:";
constexpr const char *kPortPrefix = "port:";
constexpr const char *kUserPrefix = "user:";

// ---- body ----

constexpr char kBodyOk[] = "OK\tbody\tserver";
constexpr size_t kBodyAccountAt = 8; // after "OK\tbody\t"
constexpr size_t kInfoSearchAt = 9;
constexpr char kInfoMarker[] = "\tinfo:<_mail><_uid>";
constexpr char kUidClose[] = "</_uid></_mail>\tbody:";

constexpr char kBodyError[] = "ERROR\tbody\t";
constexpr size_t kBodyCodeAt = 11;
constexpr size_t kBodyErrorTextAt = 15;

// ---- overview, error form ----

constexpr char kOverviewError[] = "ERROR\toverview";
constexpr size_t kOverviewCodeAt = 15;
constexpr size_t kOverviewMessageAt = 19;
constexpr int kElementAndDetail = 2; // the pieces after "\tserver:" that are read

// Both error forms' codes: at most this many bytes, read as decimal.
constexpr size_t kCodeBytes = 3;

// ---- overview, success form ----

// The head is cut at tabs; its pieces in order.
constexpr const char *kOk = "OK";
constexpr const char *kOverview = "overview";
constexpr int kHeadPieces = 6; // OK, overview, account, three counters

// Pieces four to six: a prefix, then a decimal number.
constexpr int kCounters = 3;
constexpr size_t kCounterPrefixSize = 15;
constexpr char kCounterPrefixes[kCounters][kCounterPrefixSize] = {"number:", "number_new:", "number_marked:"};

// The first list marker starts the list section; the section itself starts
// at the "<_mail>" after its "\tlist:".
constexpr char kListMarker[] = "\tlist:<_mail>";
constexpr size_t kListSectionAt = 6;
// Each mail of the section begins with this tag.
constexpr char kMailTag[] = "<_mail>";

// ---- overview: a mail of the list section ----

// A mail piece: six tagged fields, each tag right after the one before.
struct FieldTags {
    char open[12];
    char close[13];
};

enum MailField { kFrom, kSubject, kUid, kDate, kState, kAttach, kMailFields };

constexpr FieldTags kFieldTags[kMailFields] = {
    {"<_from>", "</_from>"},         {"<_subject>", "</_subject>"}, {"<_uid>", "</_uid>"},
    {"<_date_sec>", "</_date_sec>"}, {"<_state>", "</_state>"},     {"<_attach>", "</_attach>"},
};

// Each closing tag is its opening tag with a '/' after the '<', so a
// closing tag is one byte longer than the opening tag before it.
constexpr bool tags_agree_from(const FieldTags &tags, size_t i) {
    return i == sizeof tags.open || (tags.open[i] == tags.close[i + 1] && tags_agree_from(tags, i + 1));
}
constexpr bool closes_its_opening(const FieldTags &tags) {
    return tags.open[0] == '<' && tags.close[0] == '<' && tags.close[1] == '/' && tags_agree_from(tags, 1);
}
constexpr bool every_tag_closes_from(int field) {
    return field == kMailFields || (closes_its_opening(kFieldTags[field]) && every_tag_closes_from(field + 1));
}
static_assert(every_tag_closes_from(0), "a closing tag is its opening tag with a '/' after the '<'");

// Code words, compared whole; any other word gives code 0.
constexpr const char *kStateRead = "read";
constexpr const char *kStateInvisible = "invisible";
constexpr const char *kAttachYes = "yes";
constexpr const char *kAttachMostlikely = "mostlikely";

// Fields are separated by tabs.
constexpr const char *kFieldSeparator = "\t";

} // namespace reply_format

#endif
