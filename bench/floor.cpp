// SPDX-License-Identifier: MIT
// The floor of a parse: one pass over the reply and its owned copies.
#include "floor.h"

#include "firmware_utils.h"
#include "reply_format.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace bench {

namespace {

using namespace reply_format;

// Tag handed to each slab call here together with the line number; field copies all report the
// line of `copy`.
constexpr const char kTag[] = "floor";

// The text between `open` and `close` from `at` on; moves `at` past it.
std::string_view field(std::string_view text, size_t &at, std::string_view open, std::string_view close) {
    // Expects both markers at or after `at`, since neither search result is tested. On
    // "<_uid>UID-7</_uid>" with `at` 0, start is 6, end is 11 and `at` becomes 18, so fields must
    // be asked for in reply order.
    size_t start = text.find(open, at) + open.size();
    size_t end = text.find(close, start);
    at = end + close.size();
    return text.substr(start, end - start);
}

// The view has no NUL at its end, so the length bounds the copy. The record owns the block.
char *copy(std::string_view bytes) { return slab_dstrndup(bytes.data(), bytes.size(), kTag, __LINE__); }

} // namespace

void floor_overview(const char *reply, size_t size, maild_polled_acc_content *content) {
    std::memset(content, 0, sizeof *content);
    std::string_view text(reply, size);
    size_t at = 0;
    content->server = copy(field(text, at, kServerPrefix, kAccountSeparator));
    content->user = copy(field(text, at, kUserPrefix, kFieldSeparator));
    // Points at the link to fill next, so each append is one store and mails keep their order.
    maild_overview **tail = &content->overview;
    auto tagged = [&](MailField f) { return field(text, at, kFieldTags[f].open, kFieldTags[f].close); };
    // Leaves `at` on the opening tag, which tagged(kFrom) then finds at once.
    while ((at = text.find(kFieldTags[kFrom].open, at)) != std::string_view::npos) {
        auto *entry = static_cast<maild_overview *>(slab_dmalloc(sizeof(maild_overview), kTag, __LINE__));
        entry->from = copy(tagged(kFrom));
        entry->subject = copy(tagged(kSubject));
        entry->uid = copy(tagged(kUid));
        // No copy is needed: strtoll stops at the '<' of the closing tag.
        entry->date_sec = std::strtoll(tagged(kDate).data(), nullptr, 10);
        std::string_view state = tagged(kState);
        entry->state = state == kStateRead ? MAILD_STATE_READ : state == kStateInvisible ? MAILD_STATE_INVISIBLE : 0;
        std::string_view attach = tagged(kAttach);
        entry->attach = attach == kAttachYes ? MAILD_ATTACH_YES : attach == kAttachMostlikely ? MAILD_ATTACH_MOSTLIKELY : 0;
        entry->next = nullptr;
        *tail = entry;
        tail = &entry->next;
    }
}

void floor_body(const char *reply, maild_polled_acc_content *content) {
    std::memset(content, 0, sizeof *content);
    // Relies on the reply's NUL terminator, both for the search and for the copy's end.
    content->text = slab_dstrdup(std::strstr(reply, kUidClose) + length_of(kUidClose), kTag, __LINE__);
}

} // namespace bench
