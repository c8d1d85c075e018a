// SPDX-License-Identifier: MIT
// Shared helpers of the unit tests: replies placed against a guard page,
// records filled with garbage, and a canonical text of a parsed record so
// that a whole outcome is compared at once.
#pragma once

#include "maildparse.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace test {

// A writable reply whose terminator is the last byte before an inaccessible
// page, so that any read past it crashes.
class GuardedReply {
  public:
    explicit GuardedReply(std::string_view text);
    ~GuardedReply();
    GuardedReply(const GuardedReply &) = delete;
    GuardedReply &operator=(const GuardedReply &) = delete;

    char *data() { return text_; }
    // The bytes now in the buffer, terminator included, against the original.
    bool unchanged() const;

  private:
    std::string original_;
    char *mapping_ = nullptr;
    size_t mapping_size_ = 0;
    char *text_ = nullptr;
};

using ParseFunction = int (*)(char *, maild_polled_acc_content *);

// Bytes that no parse leaves in place: a parser that skips clearing the
// record makes the later release abort on an unknown block.
void fill_with_garbage(maild_polled_acc_content &content);

// "result=R server=... mails=[...]" with texts quoted and escaped.
std::string describe(const maild_polled_acc_content &content, int result);

// Parses `reply` against a guard page into a garbage-filled record, checks
// with gtest that the reply is restored and that releasing the record
// leaves no live block, and returns describe() of the outcome.
std::string parse_and_describe(ParseFunction parser, std::string_view reply);

// The command's explanation of `reply` must agree with the parse: the same
// verdict and the same number of mails.
void expect_explanation_agrees(ParseFunction parser, std::string_view reply);

// One reply and the describe() text of its outcome; and where an empty
// piece moves a later one on a platform that drops the empty pieces between
// separators, the outcome there.
struct ReplyCase {
    const char *name;
    std::string reply;
    std::string expected;
    std::string expected_when_dropped = {};

    const std::string &when_dropped() const { return expected_when_dropped.empty() ? expected : expected_when_dropped; }
};

// While it lives, the stand-in drops the empty pieces between separators.
class DroppingEmptyPieces {
  public:
    DroppingEmptyPieces();
    ~DroppingEmptyPieces();
    DroppingEmptyPieces(const DroppingEmptyPieces &) = delete;
    DroppingEmptyPieces &operator=(const DroppingEmptyPieces &) = delete;
};

std::ostream &operator<<(std::ostream &out, const ReplyCase &c);

// Names a parameterised test after its case.
template <typename Info> std::string case_name(const Info &info) { return info.param.name; }

// "<_mail><_from>FROM</_from>...<_attach>ATTACH</_attach>"
std::string mail(std::string_view from, std::string_view subject, std::string_view uid,
                 std::string_view date, std::string_view state, std::string_view attach);

} // namespace test
