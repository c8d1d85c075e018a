// SPDX-License-Identifier: MIT
// The explanation's comparison with the library's record, which makes
// `whole` false where a platform splits in a way the explanation did not
// read: it counts the mails and compares the account and an error reply's
// text, so a record that differs in any of them does not hold.
#include "comparison.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const char kReply[] = "OK\toverview\tserver:mx,port:995,user:u1\tnumber:2\tnumber_new:0\tnumber_marked:0\tlist:"
                      "<_mail><_from>f</_from><_subject>s</_subject><_uid>1</_uid><_date_sec>1</_date_sec>"
                      "<_state>read</_state><_attach>no</_attach>"
                      "<_mail><_from>g</_from><_subject>t</_subject><_uid>2</_uid><_date_sec>2</_date_sec>"
                      "<_state>new</_state><_attach>no</_attach>";

// The explanation and the library's record of kReply, changed by `change`.
template <typename Change> bool holds_after(Change change) {
    std::string reply(kReply);
    maild_polled_acc_content record;
    const int result = maild_parse_overview(reply.data(), &record);
    explain::Splitting splitting = explain::Splitting::Unknown;
    const explain::Explanation e = explain::explain(text::View(reply.data(), reply.size()), explain::ReplyForm::Overview, splitting);
    change(record);
    const bool held = explain::record_holds(e, record, result);
    maild_free_polled_acc_content(&record);
    return held;
}

// The record's text `field` swapped for the stand-in's copy of `text`.
void replace_text(maild_polled_acc_content &record, char *maild_polled_acc_content::*field, const char *text) {
    maild_polled_acc_content other;
    std::string reply = std::string("OK\toverview\tserver:") + text + ",port:1,user:" + text +
                        "\tnumber:0\tnumber_new:0\tnumber_marked:0";
    ASSERT_EQ(maild_parse_overview(reply.data(), &other), 1);
    std::swap(record.*field, other.*field);
    maild_free_polled_acc_content(&other);
}

TEST(ExplanationComparison, CountsTheMailsAndComparesTheAccount) {
    EXPECT_TRUE(holds_after([](maild_polled_acc_content &) {}));
    EXPECT_FALSE(holds_after([](maild_polled_acc_content &r) { maild_overview_remove(&r.overview, "2"); }))
        << "one mail fewer";
    EXPECT_FALSE(holds_after([](maild_polled_acc_content &r) { replace_text(r, &maild_polled_acc_content::user, "u2"); }))
        << "another user";
    EXPECT_FALSE(holds_after([](maild_polled_acc_content &r) { replace_text(r, &maild_polled_acc_content::user, "u"); }))
        << "a user cut short";
    EXPECT_FALSE(
        holds_after([](maild_polled_acc_content &r) { replace_text(r, &maild_polled_acc_content::server, "mx2"); }))
        << "another server";
}

} // namespace
