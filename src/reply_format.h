// SPDX-License-Identifier: MIT
// The daemon's reply formats: keywords, markers, tags, words and fixed
// offsets. The library, the command's explanation, the benchmark floors and
// the fuzz dictionary's check all read them from here, so a change to the
// format is made once.
//
// Which texts are literals and which are arrays, and the arrays' order, are
// size tuning: size_tuning.h says why.
#ifndef MAILDPARSE_REPLY_FORMAT_H
#define MAILDPARSE_REPLY_FORMAT_H

#include <stddef.h>

namespace reply_format {

template <size_t N> constexpr size_t length_of(const char (&)[N]) { return N - 1; }

// The two forms of reply, each with its parser and its error form.
enum class ReplyForm { Overview, Body };

// Every text of the formats, in the order of their declarations:
// TEXT(name, literal) is a word or prefix, a pointer to a literal; ARRAY(name,
// literal) is a marker, an array. The declarations are made from this list,
// and the fuzz dictionary's check reads it, so no text is left out of either.
#define MAILDPARSE_REPLY_TEXTS(TEXT, ARRAY)                                                          \
    /* the account element, shared by both replies; the error forms' follows the marker */          \
    TEXT(kAccountSeparator, ",")                                                                     \
    ARRAY(kServerMarker, "\tserver:")                                                                \
    TEXT(kServerPrefix, "server:")                                                                   \
    TEXT(kPortPrefix, "port:")                                                                       \
    TEXT(kUserPrefix, "user:")                                                                       \
    /* body */                                                                                       \
    ARRAY(kBodyOk, "OK\tbody\tserver")                                                               \
    ARRAY(kInfoMarker, "\tinfo:<_mail><_uid>")                                                       \
    ARRAY(kUidClose, "</_uid></_mail>\tbody:")                                                       \
    ARRAY(kBodyError, "ERROR\tbody\t")                                                               \
    /* overview: the error form, the head's first two pieces, the list marker, each mail's tag */    \
    ARRAY(kOverviewError, "ERROR\toverview")                                                         \
    TEXT(kOk, "OK")                                                                                  \
    TEXT(kOverview, "overview")                                                                      \
    ARRAY(kListMarker, "\tlist:<_mail>")                                                             \
    ARRAY(kMailTag, "<_mail>")                                                                       \
    /* code words, compared whole: any other word gives code 0 */                                    \
    TEXT(kStateRead, "read")                                                                         \
    TEXT(kStateInvisible, "invisible")                                                               \
    TEXT(kAttachYes, "yes")                                                                          \
    TEXT(kAttachMostlikely, "mostlikely")                                                            \
    /* fields are separated by tabs */                                                               \
    TEXT(kFieldSeparator, "\t")

// A declared name cannot stand in parentheses, nor can a string that initialises an array.
#define MAILDPARSE_DECLARE_TEXT(name, literal) constexpr const char *name = literal;  // NOLINT(bugprone-macro-parentheses)
#define MAILDPARSE_DECLARE_ARRAY(name, literal) constexpr char name[] = literal;       // NOLINT(bugprone-macro-parentheses)
MAILDPARSE_REPLY_TEXTS(MAILDPARSE_DECLARE_TEXT, MAILDPARSE_DECLARE_ARRAY)
#undef MAILDPARSE_DECLARE_TEXT
#undef MAILDPARSE_DECLARE_ARRAY

// ---- the account element, shared by both replies ----

constexpr int kAccountPieces = 3;

// ---- body ----

constexpr size_t kBodyAccountAt = 8; // after "OK\tbody\t"
constexpr size_t kInfoSearchAt = 9;
constexpr size_t kBodyCodeAt = 11;
constexpr size_t kBodyErrorTextAt = 15;

// ---- overview, error form ----

constexpr size_t kOverviewCodeAt = 15;
constexpr size_t kOverviewMessageAt = 19;
constexpr int kElementAndDetail = 2; // the pieces after "\tserver:" that are read

// Both error forms' codes: at most this many bytes, read as decimal.
constexpr size_t kCodeBytes = 3;

// ---- overview, success form ----

// The head is cut at tabs; its pieces in order.
constexpr int kHeadPieces = 6; // OK, overview, account, three counters

// Pieces four to six: a prefix, then a decimal number.
constexpr int kCounters = 3;
constexpr size_t kCounterPrefixSize = 15;
constexpr char kCounterPrefixes[kCounters][kCounterPrefixSize] = {"number:", "number_new:", "number_marked:"};

// The first list marker starts the list section; the section itself starts
// at the "<_mail>" after its "\tlist:".
constexpr size_t kListSectionAt = 6;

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

} // namespace reply_format

#endif
