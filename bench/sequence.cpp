// SPDX-License-Identifier: MIT
// The second floor: the overview parse's platform calls, in its order.
#include "sequence.h"

#include "firmware_utils.h"
#include "reply_format.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace bench {

namespace {

using namespace reply_format;

constexpr const char kTag[] = "sequence";
constexpr size_t npos = std::string_view::npos;
constexpr size_t kMailTagSize = length_of(kMailTag);

// Aborts instead of returning, because offsets from a malformed reply would make `run` cut at
// wrong places.
[[noreturn]] void malformed(const char *what) {
    std::fprintf(stderr, "sequence floor: the benchmark reply is not well formed: %s\n", what);
    std::abort();
}

// Offset of the n-th separator, or 0 when there are fewer, which `run` takes as nothing to cut. In
// "a,b,c,d" the third comma gives 5. `n` drops only on a match.
size_t nth(std::string_view text, char separator, int n) {
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == separator && --n == 0)
            return i;
    return 0;
}

// A byte set to NUL, and put back.
struct Cut {
    char *at;
    char saved;
    // A null pointer makes the whole object do nothing, so an optional cut needs no branch around
    // it. The byte is saved before the body overwrites it.
    explicit Cut(char *where) : at(where), saved(where ? *where : 0) {
        if (at)
            *at = '\0';
    }
    ~Cut() {
        if (at)
            *at = saved;
    }
};

} // namespace

// Keeps offsets instead of pointers, so they hold in any writable copy of the same reply.
OverviewSequence::OverviewSequence(const std::string &reply) {
    std::string_view text(reply);
    list_tab_ = text.find(kListMarker);
    if (list_tab_ == npos)
        malformed("no list section");
    std::string_view head = text.substr(0, list_tab_);
    const char tab = *kFieldSeparator;
    // The generated head has six pieces and thus five tabs, so this is 0 for it and the head is
    // split uncut.
    head_rest_ = nth(head, tab, kHeadPieces);
    // Start of the third piece: in "OK\toverview\tserver:" the tabs are at 2 and 11, so it is 12.
    size_t account = head.find(tab, head.find(tab) + 1) + 1;
    std::string_view account_piece = head.substr(account, head.find(tab, account) - account);
    // Counted from the start of the account piece, because `run` applies it to that piece's own
    // list node.
    account_rest_ = nth(account_piece, *kAccountSeparator, kAccountPieces);
    const std::string_view port_prefix = kPortPrefix;
    port_ = uint16_t(std::atoi(account_piece.data() + account_piece.find(port_prefix) + port_prefix.size()));
    for (int i = 0; i < kCounters; ++i) {
        // The leading tab makes the match begin at the start of a piece.
        const std::string prefix = std::string(1, tab) + kCounterPrefixes[i];
        counters_[i] = std::atoi(head.data() + head.find(prefix) + prefix.size());
    }

    // Must skip the same distance as the duplicate made in `run`, or the piece offsets would not
    // fit it.
    std::string_view section = text.substr(list_tab_ + kListSectionAt + kMailTagSize); // the working copy's text
    for (size_t start = 0;;) {
        size_t next = section.find(kMailTag, start);
        Mail mail{};
        mail.piece_start = start;
        mail.piece_end = next == npos ? section.size() : next;
        std::string_view piece = section.substr(start, mail.piece_end - start);
        size_t at = 0;
        for (int f = 0; f < kMailFields; ++f) {
            const std::string_view open = kFieldTags[f].open, close_tag = kFieldTags[f].close;
            // Fields must follow each other in kFieldTags order with nothing between them. A list
            // without mails has an empty piece and aborts here.
            if (piece.compare(at, open.size(), open) != 0)
                malformed("a field is out of order");
            mail.field_start[f] = uint32_t(at + open.size());
            size_t close = piece.find(close_tag, mail.field_start[f]);
            if (close == npos)
                malformed("a closing tag is missing");
            mail.field_end[f] = uint32_t(close);
            at = close + close_tag.size();
        }
        auto field = [&](int f) { return piece.substr(mail.field_start[f], mail.field_end[f] - mail.field_start[f]); };
        mail.date = std::strtoll(std::string(field(kDate)).c_str(), nullptr, 10);
        mail.state = field(kState) == kStateRead ? MAILD_STATE_READ : field(kState) == kStateInvisible ? MAILD_STATE_INVISIBLE : 0;
        mail.attach = field(kAttach) == kAttachYes ? MAILD_ATTACH_YES : field(kAttach) == kAttachMostlikely ? MAILD_ATTACH_MOSTLIKELY : 0;
        mails_.push_back(mail);
        if (next == npos)
            break;
        start = next + kMailTagSize;
    }
}

void OverviewSequence::run(char *reply, maild_polled_acc_content *content) const {
    *content = maild_polled_acc_content{};
    content->port = MAILD_DEFAULT_PORT;
    // Ends the head at the list section for all of `run`; the destructor puts the tab back on
    // return, so the same buffer can be used again.
    Cut list(reply + list_tab_);
    stringlist *head;
    {
        // The inner scope restores this byte as soon as the split is done.
        Cut rest(head_rest_ ? reply + head_rest_ : nullptr);
        head = stringlist_split(reply, kFieldSeparator);
    }
    stringlist *account;
    {
        // Cuts inside the list node's text, not in the reply.
        char *piece = head->next->next->text;
        Cut rest(account_rest_ ? piece + account_rest_ : nullptr);
        account = stringlist_split(piece, kAccountSeparator);
    }
    content->port = port_;
    content->server = slab_dstrdup(account->text + std::string_view(kServerPrefix).size(), kTag, __LINE__);
    content->user = slab_dstrdup(account->next->next->text + std::string_view(kUserPrefix).size(), kTag, __LINE__);
    stringlist_free(&account);
    // Provisional: `number` and `number_marked` are replaced below by what the mails show. For 100
    // generated mails the marked count goes from 0 to 34.
    content->number = counters_[0];
    content->number_new = counters_[1];
    content->number_marked = counters_[2];

    // Starts behind the cut tab, so the NUL there does not shorten it. Pieces are terminated in
    // this duplicate and the reply stays intact.
    char *copy = slab_dstrdup(reply + list_tab_ + kListSectionAt + kMailTagSize, kTag, __LINE__);
    stringlist *pieces = nullptr;
    stringlist **tail = &pieces;
    for (const Mail &mail : mails_) {
        // Overwrites the '<' of the next "<_mail>", or the existing NUL after the last piece. The
        // next piece starts behind that tag, so nothing has to be restored.
        copy[mail.piece_end] = '\0';
        stringlist_append_string(tail, copy + mail.piece_start);
        // Passing the last link lets each append find its empty slot at once instead of walking
        // the list.
        tail = &(*tail)->next;
    }
    slab_cbcontext_free(copy, kTag, __LINE__);

    maild_overview **entries = &content->overview;
    int32_t count = 0, read = 0;
    // Advances in step with `mails_`: the loop above appended one node for each Mail.
    const stringlist *piece = pieces;
    for (const Mail &mail : mails_) {
        char *copies[kMailFields];
        for (int f = 0; f < kMailFields; ++f) {
            // Lives for one iteration: the field ends at its closing tag during the copy, then the
            // tag is whole again.
            Cut end(piece->text + mail.field_end[f]);
            copies[f] = slab_dstrdup(piece->text + mail.field_start[f], kTag, __LINE__);
        }
        auto *entry = static_cast<maild_overview *>(slab_dmalloc(sizeof(maild_overview), kTag, __LINE__));
        entry->from = copies[kFrom];
        entry->subject = copies[kSubject];
        entry->uid = copies[kUid];
        entry->date_sec = mail.date;
        entry->state = mail.state;
        entry->attach = mail.attach;
        entry->next = nullptr;
        *entries = entry;
        entries = &entry->next;
        ++count;
        read += mail.state == MAILD_STATE_READ;
        // The numbers come from the constructor, so these copies exist only for their calls. The
        // loop relies on kDate and the fields after it being the ones that the entry does not own.
        for (int f = kDate; f < kMailFields; ++f)
            slab_cbcontext_free(copies[f], kTag, __LINE__);
        piece = piece->next;
    }
    content->number = count;
    content->number_marked = read;
    stringlist_free(&pieces);
    stringlist_free(&head);
}

} // namespace bench
