#include "floor.h"

#include "firmware_utils.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace bench {

namespace {

constexpr const char kTag[] = "floor";

// The text between `open` and `close` from `at` on; moves `at` past it.
std::string_view field(std::string_view text, size_t &at, std::string_view open, std::string_view close) {
    size_t start = text.find(open, at) + open.size();
    size_t end = text.find(close, start);
    at = end + close.size();
    return text.substr(start, end - start);
}

char *copy(std::string_view bytes) { return slab_dstrndup(bytes.data(), bytes.size(), kTag, __LINE__); }

} // namespace

void floor_overview(const char *reply, size_t size, maild_polled_acc_content *content) {
    std::memset(content, 0, sizeof *content);
    std::string_view text(reply, size);
    size_t at = 0;
    content->server = copy(field(text, at, "server:", ","));
    content->user = copy(field(text, at, "user:", "\t"));
    maild_overview **tail = &content->overview;
    while ((at = text.find("<_from>", at)) != std::string_view::npos) {
        auto *entry = static_cast<maild_overview *>(slab_dmalloc(sizeof(maild_overview), kTag, __LINE__));
        entry->from = copy(field(text, at, "<_from>", "</_from>"));
        entry->subject = copy(field(text, at, "<_subject>", "</_subject>"));
        entry->uid = copy(field(text, at, "<_uid>", "</_uid>"));
        entry->date_sec = std::strtoll(field(text, at, "<_date_sec>", "</_date_sec>").data(), nullptr, 10);
        std::string_view state = field(text, at, "<_state>", "</_state>");
        entry->state = state == "read" ? MAILD_STATE_READ : state == "invisible" ? MAILD_STATE_INVISIBLE : 0;
        std::string_view attach = field(text, at, "<_attach>", "</_attach>");
        entry->attach = attach == "yes" ? MAILD_ATTACH_YES : attach == "mostlikely" ? MAILD_ATTACH_MOSTLIKELY : 0;
        entry->next = nullptr;
        *tail = entry;
        tail = &entry->next;
    }
}

void floor_body(const char *reply, maild_polled_acc_content *content) {
    std::memset(content, 0, sizeof *content);
    const char *marker = "</_uid></_mail>\tbody:";
    content->text = slab_dstrdup(std::strstr(reply, marker) + std::strlen(marker), kTag, __LINE__);
}

} // namespace bench
