// SPDX-License-Identifier: MIT
// Finding, removing and releasing entries of a parsed mail list.
#include "support.h"

#include "standin_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test::mail;

// A record parsed from a list whose uids are given, each mail's sender
// naming its position so that duplicates can be told apart.
class MailList : public ::testing::Test {
  protected:
    void parse(const std::vector<std::string> &uids) {
        std::string reply = "OK\toverview\tserver:mx,port:1,user:u\tnumber:0\tnumber_new:0\tnumber_marked:0\tlist:";
        for (size_t i = 0; i < uids.size(); ++i)
            reply += mail(std::string("m").append(std::to_string(i)), "s", uids[i], "0", "new", "no");
        reply_ = std::vector<char>(reply.begin(), reply.end());
        reply_.push_back('\0');
        test::fill_with_garbage(content_);
        ASSERT_EQ(maild_parse_overview(reply_.data(), &content_), 1);
    }
    void TearDown() override {
        maild_free_polled_acc_content(&content_);
        EXPECT_EQ(standin_live_blocks(), 0u);
    }
    std::string senders() const {
        std::string out;
        for (const maild_overview *m = content_.overview; m; m = m->next)
            out += std::string(out.empty() ? "" : " ") + m->from;
        return out;
    }

    std::vector<char> reply_;
    maild_polled_acc_content content_{};
};

TEST_F(MailList, FindGivesTheFirstExactMatch) {
    parse({"a", "ab", "A", "a", "b"});
    struct {
        const char *uid;
        const char *sender; // null: not found
    } cases[] = {{"a", "m0"}, {"ab", "m1"}, {"A", "m2"}, {"b", "m4"}, {"", nullptr}, {"abc", nullptr}, {"B", nullptr}};
    for (const auto &c : cases) {
        const maild_overview *found = maild_overview_find(content_.overview, c.uid);
        if (c.sender) {
            ASSERT_NE(found, nullptr) << c.uid;
            EXPECT_STREQ(found->from, c.sender) << c.uid;
        } else {
            EXPECT_EQ(found, nullptr) << c.uid;
        }
    }
    EXPECT_EQ(senders(), "m0 m1 m2 m3 m4");
}

TEST_F(MailList, FindOnAnEmptyListGivesNull) {
    EXPECT_EQ(maild_overview_find(nullptr, "a"), nullptr);
}

TEST_F(MailList, RemoveUnlinksOnlyTheFirstMatch) {
    parse({"a", "b", "a", "c"});
    struct {
        const char *uid;
        int result;
        const char *left;
    } steps[] = {
        {"a", 1, "m1 m2 m3"}, // the head: the second entry takes over
        {"x", 0, "m1 m2 m3"},
        {"A", 0, "m1 m2 m3"},
        {"c", 1, "m1 m2"},    // the tail
        {"a", 1, "m1"},       // the later duplicate, now the only one
        {"a", 0, "m1"},
        {"b", 1, ""},
        {"b", 0, ""},
    };
    for (const auto &step : steps) {
        EXPECT_EQ(maild_overview_remove(&content_.overview, step.uid), step.result) << step.uid;
        EXPECT_EQ(senders(), step.left) << "after removing " << step.uid;
    }
    EXPECT_EQ(content_.overview, nullptr);
}

TEST_F(MailList, RemoveComparesWholeUids) {
    parse({"ab", "a"});
    EXPECT_EQ(maild_overview_remove(&content_.overview, "a"), 1);
    EXPECT_EQ(senders(), "m0");
}

TEST_F(MailList, RemoveReleasesTheEntryAndItsTexts) {
    parse({"a", "b"});
    const size_t before = standin_live_blocks();
    ASSERT_EQ(maild_overview_remove(&content_.overview, "a"), 1);
    EXPECT_EQ(standin_live_blocks(), before - 4); // uid, from, subject and the entry
}

TEST_F(MailList, RemoveAllEmptiesTheList) {
    parse({"a", "b", "c"});
    const size_t before = standin_live_blocks();
    maild_overview_remove_all(&content_.overview);
    EXPECT_EQ(content_.overview, nullptr);
    EXPECT_EQ(standin_live_blocks(), before - 12);
    maild_overview *empty = nullptr;
    maild_overview_remove_all(&empty); // releases nothing
    EXPECT_EQ(empty, nullptr);
    EXPECT_EQ(standin_live_blocks(), before - 12);
}

TEST_F(MailList, FreeReleasesTextsAndKeepsNumbers) {
    parse({"a", "b"});
    content_.number_new = 7;
    maild_free_polled_acc_content(&content_);
    EXPECT_EQ(standin_live_blocks(), 0u);
    EXPECT_EQ(content_.server, nullptr);
    EXPECT_EQ(content_.user, nullptr);
    EXPECT_EQ(content_.uid, nullptr);
    EXPECT_EQ(content_.text, nullptr);
    EXPECT_EQ(content_.overview, nullptr);
    EXPECT_EQ(content_.port, 1);
    EXPECT_EQ(content_.number, 2);
    EXPECT_EQ(content_.number_new, 7);
    maild_free_polled_acc_content(&content_); // a second release finds nothing to release
}

// Cutting the list section hands every append the list's tail: with a walk
// from the head per append the records stay the same and the parse becomes
// quadratic, so the count of links followed pins it.
TEST_F(MailList, CuttingTheSectionAppendsAtTheTail) {
    std::vector<std::string> uids(2000);
    for (size_t i = 0; i < uids.size(); ++i)
        uids[i] = std::to_string(i);
    standin_reset_calls();
    parse(uids);
    EXPECT_EQ(content_.number, 2000);
    EXPECT_EQ(standin_append_links_followed(), 0u);
    standin_reset_calls();
}

} // namespace
