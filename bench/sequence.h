// SPDX-License-Identifier: MIT
// The second floor of the overview parse: the platform calls that the parse
// must make, in its order (the order and number of allocating calls decide
// what a record holds after a failure), with their copies, terminators and
// releases, but with every offset, word code and number found beforehand.
// What the parse costs above it is its own finding and comparing.
#pragma once

#include "maildparse.h"
#include "reply_format.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

class OverviewSequence {
  public:
    // Finds every offset of a well-formed overview reply with a list
    // section (not timed).
    explicit OverviewSequence(const std::string &reply);

    // The calls, on a writable copy of the same reply; restores it.
    void run(char *reply, maild_polled_acc_content *content) const;

  private:
    struct Mail {
        size_t piece_start; // in the working copy of the section
        size_t piece_end;   // where the next "<_mail>" begins, or the end
        uint32_t field_start[reply_format::kMailFields];
        uint32_t field_end[reply_format::kMailFields]; // relative to the piece
        int64_t date;
        int32_t state;
        int32_t attach;
    };

    size_t list_tab_ = 0;       // the tab of "\tlist:<_mail>"
    size_t head_rest_ = 0;      // the tab after the sixth head piece, or 0
    size_t account_rest_ = 0;   // the comma after the account's third piece, in its piece, or 0
    uint16_t port_ = 0;
    int32_t counters_[3] = {};
    std::vector<Mail> mails_;
};

} // namespace bench
