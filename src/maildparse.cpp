// SPDX-License-Identifier: MIT
// libmaildparse: the daemon's replies into records, and the mail list (the
// launcher and the time stamps are launcher.cpp's). Every block comes from
// the firmware's debug allocator;
// the order and number of allocating calls are part of the behaviour,
// because they decide what a record holds when one of them fails.
#pragma GCC visibility push(default)
#include "maildparse.h"
#pragma GCC visibility pop

#include "firmware_utils.h"
#include "reply_format.h"
#include "size_tuning.h"
#include "text_view.h"

#include <stdint.h>
#include <string.h>

namespace {

using namespace reply_format;

constexpr const char kFileTag[] = "maildparse";

// Allocator calls, each tagged with its call site's line; a guard that
// releases a block tags the release with its own line.
char *copy_text(const char *text, int line) {
    return slab_dstrdup(text, kFileTag, line);
}

char *copy_bytes(text::View bytes, int line) {
    return slab_dstrndup(bytes.data(), bytes.size(), kFileTag, line);
}

void *allocate(size_t size, int line) {
    return slab_dmalloc(size, kFileTag, line);
}

void release(void *block, int line) {
    slab_cbcontext_free(block, kFileTag, line);
}

// The check stays inline, as most texts a parse lets go of are handed over
// and null.
MAILDPARSE_ONE_COPY void release_held_text(char *&text, int line) {
    release(text, line);
    text = nullptr;
}

void release_text(char *&text, int line) {
    if (text)
        release_held_text(text, line);
}

// A block that is released on scope exit unless handed over.
class OwnedText {
  public:
    OwnedText() = default;
    explicit OwnedText(char *text) : text_(text) {}
    OwnedText(const OwnedText &) = delete;
    OwnedText &operator=(const OwnedText &) = delete;
    ~OwnedText() { release_text(text_, __LINE__); }

    void reset(char *text) {
        release_text(text_, __LINE__);
        text_ = text;
    }
    char *get() const { return text_; }
    char *hand_over() {
        char *text = text_;
        text_ = nullptr;
        return text;
    }

  private:
    char *text_ = nullptr;
};

// A string list that is released on scope exit.
class StringList {
  public:
    StringList() = default;
    explicit StringList(stringlist *head) : head_(head) {}
    StringList(const StringList &) = delete;
    StringList &operator=(const StringList &) = delete;
    ~StringList() { clear(); }

    void clear() {
        if (head_)
            stringlist_free(&head_);
    }
    stringlist *head() const { return head_; }
    stringlist **head_link() { return &head_; }

  private:
    stringlist *head_ = nullptr;
};

// A terminator written into a text, and the byte it hid put back on scope exit.
class Terminator {
  public:
    Terminator() = default;
    explicit Terminator(char *at) { place(at); }
    Terminator(const Terminator &) = delete;
    Terminator &operator=(const Terminator &) = delete;
    ~Terminator() {
        if (at_)
            *at_ = saved_;
    }

    void place(char *at) {
        at_ = at;
        saved_ = *at;
        *at = '\0';
    }

  private:
    char *at_ = nullptr;
    char saved_ = 0;
};

// The text after `prefix` when `text` begins with it, else null. A byte at
// a time: the first difference stops it, so it never reads past a shorter
// text's terminator, and it costs less than a call to strncmp.
MAILDPARSE_INLINE_IN_LOOPS char *skip_prefix_here(char *text, const char *prefix) {
    for (; *prefix; ++prefix, ++text)
        if (*text != *prefix)
            return nullptr;
    return text;
}

// For the calls made once a reply.
MAILDPARSE_ONE_COPY char *skip_prefix(char *text, const char *prefix) { return skip_prefix_here(text, prefix); }

// strcmp's equality for the short words and uids compared here, without
// the import and its call.
MAILDPARSE_ONE_COPY bool same_text(const char *text, const char *other) {
    while (*text && *text == *other) {
        ++text;
        ++other;
    }
    return *text == *other;
}

// The first `needle` in `text`, or null: strchr finds each place where the
// needle's first byte is, and skip_prefix_here checks the rest. For a closing tag
// or a marker a few bytes on, strstr costs more to set up than to run. The
// work stays linear: at most one needle's length a byte.
MAILDPARSE_ONE_COPY char *find_text(char *text, const char *needle) {
    for (char *at = text; (at = strchr(at, *needle)); ++at)
        if (skip_prefix_here(at + 1, needle + 1))
            return at;
    return nullptr;
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// atoi's reading: white space, a sign, digits, a stop at any other byte.
// Out-of-range values clamp instead of overflowing. The magnitude is kept
// unsigned and no wider than Int, with room for the negative limit, so a
// 32-bit target does no 64-bit arithmetic for a 32-bit number.
template <typename Int> Int read_decimal(const char *text) {
    typedef typename text::Integer<Int>::Unsigned Magnitude;
    const Magnitude kNegativeMax = Magnitude(text::Integer<Int>::max()) + 1;
    while (is_space(*text))
        ++text;
    const bool negative = *text == '-';
    if (*text == '+' || *text == '-')
        ++text;
    Magnitude magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const Magnitude digit = Magnitude(*text - '0');
        if (magnitude > kNegativeMax / 10 || (magnitude == kNegativeMax / 10 && digit > kNegativeMax % 10)) {
            magnitude = kNegativeMax; // saturated: later digits change nothing
            continue;
        }
        magnitude = Magnitude(magnitude * 10 + digit);
    }
    if (negative)
        return magnitude == kNegativeMax ? text::Integer<Int>::min() : Int(-Int(magnitude));
    return magnitude >= kNegativeMax ? text::Integer<Int>::max() : Int(magnitude);
}

// The text's length, but at most `limit`; never reads past its terminator.
size_t bounded_length(const char *text, size_t limit) {
    size_t length = 0;
    while (length < limit && text[length])
        ++length;
    return length;
}

// The code of at most three bytes at `at`, or 0 when the reply ends before
// it; never reads past the reply's terminator.
int32_t read_code(const char *reply, size_t at) {
    if (bounded_length(reply, at) < at)
        return 0;
    char code[kCodeBytes + 1] = {};
    for (size_t i = 0; i < kCodeBytes && reply[at + i]; ++i)
        code[i] = reply[at + i];
    return read_decimal<int32_t>(code);
}

// The separator that ends the first `pieces` pieces of `text`, empty ones
// counted, or null when the text ends first; `nonempty` counts the
// non-empty pieces up to it.
char *keeping_cut(char *text, char separator, int pieces, int &nonempty) {
    int passed = 0;
    for (const char *piece = text; *text; ++text) {
        if (*text != separator)
            continue;
        if (text != piece)
            ++nonempty;
        if (++passed >= pieces)
            return text;
        piece = text + 1;
    }
    return nullptr;
}

// The separator from `from` on that ends the `pieces`-th non-empty piece,
// `nonempty` of them being before `from`; null when the text ends first.
char *dropping_cut(char *from, char separator, int pieces, int nonempty) {
    for (const char *piece = from; *from; ++from) {
        if (*from != separator)
            continue;
        if (from != piece)
            ++nonempty;
        if (nonempty >= pieces)
            return from;
        piece = from + 1;
    }
    return nullptr;
}

// Whether `list` has at least `n` pieces; walks no further.
bool holds_pieces(const stringlist *list, int n) {
    for (; list && n > 0; list = list->next)
        --n;
    return n == 0;
}

// The split of `text` up to `cut`, or of all of it without one; the byte at
// the cut is put back before this returns.
stringlist *split_up_to(char *text, const char *separator, char *cut) {
    Terminator rest;
    if (cut && *cut)
        rest.place(cut);
    return stringlist_split(text, separator);
}

// Splits only the leading `pieces` pieces of `text` (2 or more): the parse
// reads no more, and a reply dense with separators must not cost a node for
// each. The pieces must be those of the whole split on a platform that
// keeps the empty pieces between separators and on one that drops them.
// With "a,,b,c,d" and 3 pieces:
//  - the keeping cut ends the third piece, empty ones counted ("a", "",
//    "b"): "a,,b" is split. Keeping, the platform gives a||b, and that is all.
//  - dropping, it gives a|b, fewer pieces than the cut holds. The dropping
//    cut ends the third non-empty piece ("a", "b", "c"): "a,,b,c" is split
//    again, into a|b|c, as the whole text would be.
// A keeping cut after an empty piece ("a,b,,c") takes the separator after
// it too ("a,b,,"): an empty last piece is one that every platform keeps.
stringlist *split_leading(char *text, const char *separator, int pieces) {
    int nonempty = 0;
    char *cut = keeping_cut(text, *separator, pieces, nonempty);
    int expected = pieces;
    if (cut && cut[-1] == *separator) {
        ++cut;
        ++expected;
    }
    stringlist *list = split_up_to(text, separator, cut);
    if (!list || !cut || !*cut || holds_pieces(list, expected))
        return list;
    stringlist_free(&list);
    return split_up_to(text, separator, dropping_cut(cut, *separator, pieces, nonempty));
}

void clear_record(maild_polled_acc_content *content) {
    *content = maild_polled_acc_content();
    content->port = MAILD_DEFAULT_PORT;
}

// The account element "server:HOST,port:PORT,user:USER[,...]".
int parse_server_info(char *account, maild_polled_acc_content *content) {
    StringList pieces(split_leading(account, kAccountSeparator, kAccountPieces));
    if (!pieces.head())
        return 0;
    const stringlist *server = pieces.head();
    const stringlist *port = server->next;
    const stringlist *user = port ? port->next : nullptr;
    if (!user)
        return 0;
    const char *host = skip_prefix(server->text, kServerPrefix);
    const char *port_number = skip_prefix(port->text, kPortPrefix);
    const char *name = skip_prefix(user->text, kUserPrefix);
    if (!host || !port_number || !name)
        return 0;
    // Only the low 16 bits are kept, as the record's port is 16 bits wide.
    content->port = uint16_t(read_decimal<int32_t>(port_number));
    content->server = copy_text(host, __LINE__);
    content->user = copy_text(name, __LINE__);
    return content->server && content->user;
}

// ---- overview mail list ----

// Cuts the section after its leading "<_mail>" into one piece per mail.
// Leaves `pieces` empty when the working copy or an append fails. The
// texts are scanned as terminated strings: the search stops at each match, so
// every byte is looked at once and no length is measured twice. strstr, not
// find_text: tag bytes recur every few bytes of a list, and its skip table
// passes over them where find_text would stop at each.
void cut_mail_pieces(const char *section, StringList &pieces) {
    OwnedText copy(copy_text(section + length_of(kMailTag), __LINE__));
    if (!copy.get())
        return;
    stringlist **tail = pieces.head_link();
    for (char *piece = copy.get();;) {
        char *next = strstr(piece, kMailTag);
        if (next)
            *next = '\0'; // the copy is ours to cut
        if (stringlist_append_string(tail, piece) < 0) {
            pieces.clear();
            return;
        }
        tail = &(*tail)->next; // appending at the tail link never walks the list
        if (!next)
            return;
        piece = next + length_of(kMailTag);
    }
}

// Copies the six fields of a piece in order; false at the first deviation.
bool copy_mail_fields(char *piece, OwnedText (&copies)[kMailFields]) {
    char *cursor = piece;
    for (int field = 0; field < kMailFields; ++field) {
        const FieldTags &tags = kFieldTags[field];
        char *content = skip_prefix_here(cursor, tags.open);
        if (!content)
            return false;
        char *close = find_text(content, tags.close);
        if (!close)
            return false;
        {
            Terminator end(close);
            copies[field].reset(copy_text(content, __LINE__));
        }
        if (!copies[field].get())
            return false;
        cursor = close + (content - cursor) + 1; // a closing tag is its opening tag and a '/'
    }
    return true;
}

int32_t state_code(const char *word) {
    if (same_text(word, kStateRead))
        return MAILD_STATE_READ;
    if (same_text(word, kStateInvisible))
        return MAILD_STATE_INVISIBLE;
    return MAILD_STATE_OTHER;
}

int32_t attach_code(const char *word) {
    if (same_text(word, kAttachYes))
        return MAILD_ATTACH_YES;
    if (same_text(word, kAttachMostlikely))
        return MAILD_ATTACH_MOSTLIKELY;
    return MAILD_ATTACH_OTHER;
}

// Appends one entry per well-formed mail and recounts number and
// number_marked. Nothing here changes the parse's result.
void parse_overview_list(const char *section, maild_polled_acc_content *content) {
    StringList pieces;
    cut_mail_pieces(section, pieces);
    maild_overview **tail = &content->overview;
    int32_t entries = 0;
    int32_t read_entries = 0;
    for (stringlist *piece = pieces.head(); piece; piece = piece->next) {
        OwnedText copies[kMailFields];
        if (!copy_mail_fields(piece->text, copies))
            break;
        int32_t state = state_code(copies[kState].get());
        int32_t attach = attach_code(copies[kAttach].get());
        int64_t date = read_decimal<int64_t>(copies[kDate].get());
        maild_overview *entry = static_cast<maild_overview *>(allocate(sizeof(maild_overview), __LINE__));
        if (!entry)
            continue; // only this mail is dropped
        entry->uid = copies[kUid].hand_over();
        entry->from = copies[kFrom].hand_over();
        entry->subject = copies[kSubject].hand_over();
        entry->date_sec = date;
        entry->state = state;
        entry->attach = attach;
        entry->next = nullptr;
        *tail = entry;
        tail = &entry->next;
        ++entries;
        if (state == MAILD_STATE_READ)
            ++read_entries;
    }
    content->number = entries;
    content->number_marked = read_entries;
}

// ---- overview head and error form ----

// The fields that the counter pieces set, in the order of their prefixes.
typedef int32_t maild_polled_acc_content::*Counter;
constexpr Counter kCounterFields[kCounters] = {
    &maild_polled_acc_content::number,
    &maild_polled_acc_content::number_new,
    &maild_polled_acc_content::number_marked,
};

bool piece_is(const stringlist *piece, const char *word) {
    return piece && same_text(piece->text, word);
}

// "OK", "overview", the account element and the three counters.
bool parse_overview_head(const stringlist *piece, maild_polled_acc_content *content) {
    if (!piece_is(piece, kOk) || !piece_is(piece = piece->next, kOverview))
        return false;
    piece = piece->next;
    if (!piece || !parse_server_info(piece->text, content))
        return false;
    for (int counter = 0; counter < kCounters; ++counter) {
        piece = piece->next;
        const char *number = piece ? skip_prefix(piece->text, kCounterPrefixes[counter]) : nullptr;
        if (!number)
            return false;
        content->*kCounterFields[counter] = read_decimal<int32_t>(number);
    }
    return true;
}

// The head is read up to the list marker only: the search stops there.
int parse_overview_success(char *reply, maild_polled_acc_content *content) {
    char *list_marker = find_text(reply, kListMarker);
    Terminator head_end;
    if (list_marker)
        head_end.place(list_marker);
    StringList pieces(split_leading(reply, kFieldSeparator, kHeadPieces));
    if (!pieces.head() || !parse_overview_head(pieces.head(), content))
        return 0;
    if (list_marker)
        parse_overview_list(list_marker + kListSectionAt, content);
    return 1;
}

// The message runs from its fixed position to the next tab or the end.
text::View error_message(const char *reply) {
    const char *message = reply + kOverviewMessageAt;
    const char *end = message;
    while (*end && *end != '\t')
        ++end;
    return text::View(message, size_t(end - message));
}

int parse_overview_error(char *reply, maild_polled_acc_content *content) {
    content->error = read_code(reply, kOverviewCodeAt);
    char *server_marker = find_text(reply, kServerMarker);
    if (!server_marker)
        return 0;
    // "\tserver:" cannot start before the keyword's end, so the message
    // position lies inside the reply.
    text::View message = error_message(reply);
    Terminator account_start(server_marker);
    char *account = server_marker + 1;
    StringList fields(split_leading(account, kFieldSeparator, kElementAndDetail));
    // Without the split the account element runs to the end of the reply.
    char *element = fields.head() ? fields.head()->text : account;
    const stringlist *detail = fields.head() ? fields.head()->next : nullptr;
    if (detail)
        content->text = copy_text(detail->text, __LINE__);
    else
        content->text = copy_bytes(message, __LINE__);
    return parse_server_info(element, content);
}

// ---- body reply ----

// The search stops at the match, so a body of any size is not read while the
// markers in the head are looked for.
int parse_body_success(char *reply, maild_polled_acc_content *content) {
    char *marker = find_text(reply + kInfoSearchAt, kInfoMarker);
    if (!marker || marker[length_of(kInfoMarker)] == '\0')
        return 0;
    {
        Terminator account_end(marker);
        if (!parse_server_info(reply + kBodyAccountAt, content))
            return 0;
    }
    char *uid = marker + length_of(kInfoMarker);
    char *uid_end = find_text(uid, kUidClose);
    if (!uid_end)
        return 0;
    content->uid = copy_bytes(text::View(uid, size_t(uid_end - uid)), __LINE__);
    if (!content->uid)
        return 0;
    const char *body = uid_end + length_of(kUidClose);
    if (*body == '\0')
        return 1;
    content->text = copy_text(body, __LINE__);
    if (!content->text) {
        release_text(content->uid, __LINE__);
        return 0;
    }
    return 1;
}

// An error reply fills what it carries and is still a failure.
int parse_body_error(char *reply, maild_polled_acc_content *content) {
    content->error = read_code(reply, kBodyCodeAt);
    content->text = copy_text(reply + bounded_length(reply, kBodyErrorTextAt), __LINE__);
    // The account element is not cut at later tabs: it runs to the end.
    if (char *account = find_text(reply, kServerMarker))
        parse_server_info(account + 1, content);
    return 0;
}

} // namespace

extern "C" {

int maild_parse_overview(char *reply, maild_polled_acc_content *content) {
    clear_record(content);
    if (skip_prefix(reply, kOverviewError))
        return parse_overview_error(reply, content);
    return parse_overview_success(reply, content);
}

int maild_parse_body(char *reply, maild_polled_acc_content *content) {
    clear_record(content);
    if (skip_prefix(reply, kBodyOk))
        return parse_body_success(reply, content);
    if (skip_prefix(reply, kBodyError))
        return parse_body_error(reply, content);
    return 0;
}

maild_overview *maild_overview_find(maild_overview *first, const char *uid) {
    for (maild_overview *entry = first; entry; entry = entry->next)
        if (same_text(entry->uid, uid))
            return entry;
    return nullptr;
}

namespace {
void release_entry(maild_overview *entry) {
    release_text(entry->uid, __LINE__);
    release_text(entry->from, __LINE__);
    release_text(entry->subject, __LINE__);
    release(entry, __LINE__);
}
} // namespace

int maild_overview_remove(maild_overview **head, const char *uid) {
    for (maild_overview **link = head; *link; link = &(*link)->next) {
        maild_overview *entry = *link;
        if (same_text(entry->uid, uid)) {
            *link = entry->next;
            release_entry(entry);
            return 1;
        }
    }
    return 0;
}

void maild_overview_remove_all(maild_overview **head) {
    for (maild_overview *entry = *head; entry;) {
        maild_overview *next = entry->next;
        release_entry(entry);
        entry = next;
    }
    *head = nullptr;
}

void maild_free_polled_acc_content(maild_polled_acc_content *content) {
    release_text(content->server, __LINE__);
    release_text(content->user, __LINE__);
    release_text(content->text, __LINE__);
    release_text(content->uid, __LINE__);
    if (content->overview)
        maild_overview_remove_all(&content->overview);
}

} // extern "C"
