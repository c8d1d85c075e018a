// SPDX-License-Identifier: MIT
// The fuzz targets of both parsers, and the checks each input is held to.
#include "targets.h"

#include "comparison.h"
#include "maildparse.h"
#include "standin_control.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void broken(const char *invariant) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", invariant);
    std::abort();
}

void require(bool holds, const char *invariant) {
    if (!holds)
        broken(invariant);
}

// The list is complete and, after a list section, matches its counters.
void check_list(const maild_polled_acc_content &content, bool recounted) {
    int32_t entries = 0;
    int32_t read_entries = 0;
    for (const maild_overview *m = content.overview; m; m = m->next) {
        require(m->uid && m->from && m->subject, "every entry has its three texts");
        ++entries;
        read_entries += m->state == MAILD_STATE_READ;
    }
    if (recounted) {
        require(content.number == entries, "number counts the entries");
        require(content.number_marked == read_entries, "number_marked counts the read entries");
    }
}

// Finds each uid, then removes every entry by uid: each removal must take
// the first entry with that uid, and the list must end empty.
void exercise_list(maild_polled_acc_content &content) {
    std::vector<std::string> uids;
    for (const maild_overview *m = content.overview; m; m = m->next)
        uids.push_back(m->uid);
    for (const std::string &uid : uids) {
        const maild_overview *found = maild_overview_find(content.overview, uid.c_str());
        require(found && uid == found->uid, "find gives an entry with the uid");
        for (const maild_overview *m = content.overview; m != found; m = m->next)
            require(uid != m->uid, "find gives the first entry with the uid");
    }
    for (size_t i = uids.size(); i-- > 0;) {
        const maild_overview *first = maild_overview_find(content.overview, uids[i].c_str());
        const maild_overview *after = first->next;
        maild_overview **link = &content.overview;
        while (*link != first)
            link = &(*link)->next;
        require(maild_overview_remove(&content.overview, uids[i].c_str()) == 1, "remove finds the uid");
        require(*link == after, "remove unlinks the first entry with the uid");
    }
    require(content.overview == nullptr, "every entry removed");
    require(maild_overview_remove(&content.overview, "x") == 0, "remove on an empty list gives 0");
}

// The command's explanation must give the verdict and the mail count of a
// parse without allocation failures, whatever this input's failure is.
void check_explanation(char *reply, bool overview) {
    require(explain::hold_to_library(reply, overview ? explain::ReplyForm::Overview : explain::ReplyForm::Body).agrees(),
            "the command's explanation agrees with the parse on the verdict and the mails taken");
}

int run(const uint8_t *data, size_t size, bool overview) {
    if (size < kFuzzHeader)
        return 0;
    const unsigned long fail_call = data[0];
    const bool persistent = data[1] & 1;
    const size_t length = size - kFuzzHeader;
    // Exact size, so that a read past the terminator is caught.
    char *reply = static_cast<char *>(std::malloc(length + 1));
    std::memcpy(reply, data + kFuzzHeader, length);
    reply[length] = '\0';
    const std::string original(reply, length);
    const size_t live_before = standin_live_blocks();

    maild_polled_acc_content content;
    std::memset(&content, 0x5a, sizeof content);
    standin_reset_calls();
    standin_fail_call(fail_call, persistent);
    int result = overview ? maild_parse_overview(reply, &content) : maild_parse_body(reply, &content);
    standin_reset_calls();

    require(std::memcmp(reply, original.data(), length) == 0 && reply[length] == '\0', "reply restored");
    require(result == 0 || result == 1, "result is 0 or 1");
    const size_t text_length = std::strlen(original.c_str());
    const std::string_view text(original.data(), text_length);
    const bool list_section = overview && result == 1 && text.rfind("ERROR\toverview", 0) != 0 &&
                              text.find("\tlist:<_mail>") != std::string_view::npos;
    check_list(content, list_section);
    if (data[1] & 2)
        exercise_list(content);
    maild_free_polled_acc_content(&content);
    check_explanation(reply, overview);
    require(standin_live_blocks() == live_before, "no block live after the release");
    std::free(reply);
    return 0;
}

} // namespace

int fuzz_overview(const uint8_t *data, size_t size) { return run(data, size, true); }
int fuzz_body(const uint8_t *data, size_t size) { return run(data, size, false); }
