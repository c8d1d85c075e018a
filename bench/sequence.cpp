#include "sequence.h"

#include "firmware_utils.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace bench {

namespace {

constexpr const char kTag[] = "sequence";
constexpr size_t npos = std::string_view::npos;
constexpr std::string_view kMailTag = "<_mail>";
constexpr std::string_view kTags[6][2] = {
    {"<_from>", "</_from>"},         {"<_subject>", "</_subject>"}, {"<_uid>", "</_uid>"},
    {"<_date_sec>", "</_date_sec>"}, {"<_state>", "</_state>"},     {"<_attach>", "</_attach>"},
};

[[noreturn]] void malformed(const char *what) {
    std::fprintf(stderr, "sequence floor: the benchmark reply is not well formed: %s\n", what);
    std::abort();
}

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

OverviewSequence::OverviewSequence(const std::string &reply) {
    std::string_view text(reply);
    list_tab_ = text.find("\tlist:<_mail>");
    if (list_tab_ == npos)
        malformed("no list section");
    std::string_view head = text.substr(0, list_tab_);
    head_rest_ = nth(head, '\t', 6);
    size_t account = head.find('\t', head.find('\t') + 1) + 1;
    std::string_view account_piece = head.substr(account, head.find('\t', account) - account);
    account_rest_ = nth(account_piece, ',', 3);
    port_ = uint16_t(std::atoi(account_piece.data() + account_piece.find("port:") + 5));
    const char *prefixes[] = {"\tnumber:", "\tnumber_new:", "\tnumber_marked:"};
    for (int i = 0; i < 3; ++i)
        counters_[i] = std::atoi(head.data() + head.find(prefixes[i]) + std::string_view(prefixes[i]).size());

    std::string_view section = text.substr(list_tab_ + 6 + kMailTag.size()); // the working copy's text
    for (size_t start = 0;;) {
        size_t next = section.find(kMailTag, start);
        Mail mail{};
        mail.piece_start = start;
        mail.piece_end = next == npos ? section.size() : next;
        std::string_view piece = section.substr(start, mail.piece_end - start);
        size_t at = 0;
        for (int f = 0; f < 6; ++f) {
            if (piece.compare(at, kTags[f][0].size(), kTags[f][0]) != 0)
                malformed("a field is out of order");
            mail.field_start[f] = uint32_t(at + kTags[f][0].size());
            size_t close = piece.find(kTags[f][1], mail.field_start[f]);
            if (close == npos)
                malformed("a closing tag is missing");
            mail.field_end[f] = uint32_t(close);
            at = close + kTags[f][1].size();
        }
        auto field = [&](int f) { return piece.substr(mail.field_start[f], mail.field_end[f] - mail.field_start[f]); };
        mail.date = std::strtoll(std::string(field(3)).c_str(), nullptr, 10);
        mail.state = field(4) == "read" ? MAILD_STATE_READ : field(4) == "invisible" ? MAILD_STATE_INVISIBLE : 0;
        mail.attach = field(5) == "yes" ? MAILD_ATTACH_YES : field(5) == "mostlikely" ? MAILD_ATTACH_MOSTLIKELY : 0;
        mails_.push_back(mail);
        if (next == npos)
            break;
        start = next + kMailTag.size();
    }
}

void OverviewSequence::run(char *reply, maild_polled_acc_content *content) const {
    *content = maild_polled_acc_content{};
    content->port = MAILD_DEFAULT_PORT;
    Cut list(reply + list_tab_);
    stringlist *head;
    {
        Cut rest(head_rest_ ? reply + head_rest_ : nullptr);
        head = stringlist_split(reply, "\t");
    }
    stringlist *account;
    {
        char *piece = head->next->next->text;
        Cut rest(account_rest_ ? piece + account_rest_ : nullptr);
        account = stringlist_split(piece, ",");
    }
    content->port = port_;
    content->server = slab_dstrdup(account->text + 7, kTag, __LINE__);
    content->user = slab_dstrdup(account->next->next->text + 5, kTag, __LINE__);
    stringlist_free(&account);
    content->number = counters_[0];
    content->number_new = counters_[1];
    content->number_marked = counters_[2];

    char *copy = slab_dstrdup(reply + list_tab_ + 6 + kMailTag.size(), kTag, __LINE__);
    stringlist *pieces = nullptr;
    stringlist **tail = &pieces;
    for (const Mail &mail : mails_) {
        copy[mail.piece_end] = '\0';
        stringlist_append_string(tail, copy + mail.piece_start);
        tail = &(*tail)->next;
    }
    slab_cbcontext_free(copy, kTag, __LINE__);

    maild_overview **entries = &content->overview;
    int32_t count = 0, read = 0;
    const stringlist *piece = pieces;
    for (const Mail &mail : mails_) {
        char *copies[6];
        for (int f = 0; f < 6; ++f) {
            Cut end(piece->text + mail.field_end[f]);
            copies[f] = slab_dstrdup(piece->text + mail.field_start[f], kTag, __LINE__);
        }
        auto *entry = static_cast<maild_overview *>(slab_dmalloc(sizeof(maild_overview), kTag, __LINE__));
        entry->from = copies[0];
        entry->subject = copies[1];
        entry->uid = copies[2];
        entry->date_sec = mail.date;
        entry->state = mail.state;
        entry->attach = mail.attach;
        entry->next = nullptr;
        *entries = entry;
        entries = &entry->next;
        ++count;
        read += mail.state == MAILD_STATE_READ;
        for (int f = 3; f < 6; ++f)
            slab_cbcontext_free(copies[f], kTag, __LINE__);
        piece = piece->next;
    }
    content->number = count;
    content->number_marked = read;
    stringlist_free(&pieces);
    stringlist_free(&head);
}

} // namespace bench
