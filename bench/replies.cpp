// SPDX-License-Identifier: MIT
// The generator of realistic daemon replies for the benchmarks.
#include "replies.h"

namespace bench {

namespace {

// Both arrays are indexed by the same `k`, which runs from 0 to 4, so each needs at least five
// entries.
const char *const kNames[] = {"Alice Archer", "Bob Baker", "Carol Carter", "Dan Dyer", "Eve Evans"};
const char *const kSubjects[] = {
    "Re: Quarterly report and the figures for the board meeting",
    "Lunch on Friday?",
    "[build] Nightly build #4512 passed on all targets",
    "Fwd: Invoice 2026-0412 for the December order",
    "Holiday schedule",
};

} // namespace

std::string overview_reply(size_t mails) {
    std::string reply = "OK\toverview\tserver:pop.example.org,port:995,user:alice.archer\tnumber:" +
                        std::to_string(mails) + "\tnumber_new:0\tnumber_marked:0\tlist:<_mail>";
    for (size_t i = 0; i < mails; ++i) {
        const size_t k = i % 5;
        // The list marker already holds the first "<_mail>"; only later mails add one. With no
        // mails the list is one empty piece.
        if (i)
            reply += "<_mail>";
        reply += "<_from>";
        reply += kNames[k];
        reply += " <user" + std::to_string(i) + "@example.org></_from><_subject>";
        reply += kSubjects[k];
        // For i = 7, k is 2: the uid is UID-1000007-2, the date 1766400259, the state "new" (7 % 3
        // is 1) and the attachment "no" (7 % 4 is 3).
        reply += "</_subject><_uid>UID-" + std::to_string(1000000 + i) + "-" + std::to_string(k) +
                 "</_uid><_date_sec>" + std::to_string(1766400000 + i * 37) + "</_date_sec><_state>";
        reply += i % 3 ? "new" : "read";
        reply += "</_state><_attach>";
        reply += i % 4 ? "no" : "yes";
        reply += "</_attach>";
    }
    return reply;
}

std::string body_reply(size_t bytes) {
    std::string reply = "OK\tbody\tserver:pop.example.org,port:995,user:alice.archer"
                        "\tinfo:<_mail><_uid>UID-1000042-2</_uid></_mail>\tbody:";
    const std::string line = "The quick brown fox jumps over the lazy dog; figures attached.\t42\n";
    // Whole 66-byte lines first, then a filler for an exact size: 1024 bytes give 15 lines and 34
    // 'x'.
    while (bytes >= line.size()) {
        reply += line;
        bytes -= line.size();
    }
    reply.append(bytes, 'x');
    return reply;
}

} // namespace bench
