// SPDX-License-Identifier: MIT
// Memory in proportion to the reply: replies dense with the separators that
// the parse splits at, and a long list of empty mails, must not cost many
// times their size. The peak counts what the library asks the allocator
// for, string-list nodes and texts included. A failed head costs only itself.
#include "support.h"

#include "standin_control.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct DenseReply {
    const char *name;
    test::ParseFunction parser;
    std::string reply;
    int result;
};

std::ostream &operator<<(std::ostream &out, const DenseReply &c) { return out << c.name; }

constexpr size_t kRepeat = 200000;
const std::string kAccount = "server:mx,port:1,user:u";
const std::string kCounters = "\tnumber:1\tnumber_new:1\tnumber_marked:1";
const std::string kTabs(kRepeat, '\t');
const std::string kCommas(kRepeat, ',');

std::string empty_mails(size_t count) {
    std::string mails;
    for (size_t i = 0; i <= count; ++i) // the leading "<_mail>" and one per piece
        mails += "<_mail>";
    return mails;
}

class DenseReplies : public ::testing::TestWithParam<DenseReply> {};

TEST_P(DenseReplies, PeakStaysWithinFourTimesTheReply) {
    const DenseReply &c = GetParam();
    test::GuardedReply guarded(c.reply);
    maild_polled_acc_content content;
    const size_t live_before = standin_live_bytes();
    standin_reset_peak();
    const int result = c.parser(guarded.data(), &content);
    const size_t peak = standin_peak_bytes() - live_before;
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(guarded.unchanged());
    maild_free_polled_acc_content(&content);
    EXPECT_EQ(standin_live_blocks(), 0u);
    const size_t bound = 4 * c.reply.size() + 4096;
    EXPECT_LE(peak, bound) << "reply of " << c.reply.size() << " bytes";
    std::printf("%-24s reply %8zu bytes, peak %9zu bytes (%.2f x)\n", c.name, c.reply.size(), peak,
                double(peak) / double(c.reply.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Separators, DenseReplies,
    ::testing::Values(
        DenseReply{"HeadTabs", maild_parse_overview, "OK\toverview\t" + kAccount + kCounters + kTabs, 1},
        DenseReply{"ErrorTabs", maild_parse_overview,
                   "ERROR\toverview\t503\tbusy\t" + kAccount + "\tdetail" + kTabs, 1},
        DenseReply{"ErrorTabsNoDetail", maild_parse_overview, "ERROR\toverview\t503\tbusy\t" + kAccount + kTabs,
                   1},
        DenseReply{"OverviewAccountCommas", maild_parse_overview,
                   "OK\toverview\t" + kAccount + kCommas + kCounters, 1},
        DenseReply{"BodyAccountCommas", maild_parse_body,
                   "OK\tbody\t" + kAccount + kCommas +
                       "\tinfo:<_mail><_uid>7</_uid></_mail>\tbody:hello",
                   1},
        DenseReply{"BodyErrorBodyCommas", maild_parse_body,
                   "ERROR\tbody\t404 gone\t" + kAccount + "\tbody:" + kCommas, 0},
        DenseReply{"EmptyMails", maild_parse_overview,
                   "OK\toverview\t" + kAccount + kCounters + "\tlist:" + empty_mails(25000), 1}),
    test::case_name<::testing::TestParamInfo<DenseReply>>);

// Records each allocating call's kind.
void record_kind(const standin_call *call, void *context) {
    static_cast<std::vector<standin_call_kind> *>(context)->push_back(call->kind);
}

// A head that ends short of its counters at the list marker is not
// understood, and its split stops at the marker: the list after it, which
// holds no tab that would end a piece, is not copied as the head's fifth.
// The parse makes the two splits and the two account copies, and no more.
TEST(FailedHead, SplitStopsAtTheListMarker) {
    const std::string head = "OK\toverview\t" + kAccount + "\tnumber:1";
    const std::string list = "\tlist:<_mail><_from>a</_from><_subject>" + std::string(100000, 'x');
    for (const bool dropping : {false, true}) {
        if (dropping)
            standin_drop_empty_pieces(1);
        test::GuardedReply guarded(head + list);
        maild_polled_acc_content content;
        std::vector<standin_call_kind> kinds;
        standin_observe_calls(record_kind, &kinds);
        standin_reset_peak();
        const int result = maild_parse_overview(guarded.data(), &content);
        const size_t peak = standin_peak_bytes();
        standin_observe_calls(nullptr, nullptr);
        standin_drop_empty_pieces(0);
        EXPECT_EQ(result, 0) << dropping;
        EXPECT_EQ(kinds, (std::vector<standin_call_kind>{STANDIN_SPLIT, STANDIN_SPLIT, STANDIN_DSTRDUP,
                                                         STANDIN_DSTRDUP}))
            << dropping;
        EXPECT_LE(peak, 4 * head.size() + 1024) << "a list of " << list.size() << " bytes, dropping " << dropping;
        EXPECT_TRUE(guarded.unchanged());
        maild_free_polled_acc_content(&content);
        EXPECT_EQ(standin_live_blocks(), 0u);
    }
}

} // namespace
