// SPDX-License-Identifier: MIT
// The allocation-failure sweep over the allocating calls of a parse.
#include "sweep.h"

#include "standin_control.h"

#include <gtest/gtest.h>

#include <memory>

namespace test {

unsigned long parse_failing(ParseFunction parser, const std::string &reply, unsigned long n, bool persistent,
                            std::string *outcome) {
    // The count starts afresh for this run, so that `n` numbers the calls of this parse alone.
    standin_reset_calls();
    standin_fail_call(n, persistent);
    *outcome = parse_and_describe(parser, reply);
    // Read before the reset below, so that the count is still that of this run.
    unsigned long calls = standin_allocating_calls();
    standin_reset_calls();
    return calls;
}

void sweep_exact(const Sweep &sweep, bool persistent) {
    // Held until the function returns, so that one mode covers the whole sweep; null when the
    // sweep does not ask for dropping.
    std::unique_ptr<DroppingEmptyPieces> dropping(sweep.drops_empty_pieces ? new DroppingEmptyPieces : nullptr);
    const std::vector<Outcome> &table = persistent ? sweep.persistent : sweep.transient;
    ASSERT_FALSE(table.empty());
    for (unsigned long n = 1;; ++n) {
        std::string outcome;
        unsigned long calls = parse_failing(sweep.parser, sweep.reply, n, persistent, &outcome);
        // Call `n` was never reached, so this run had no failure and the sweep ends. A parse of 5
        // allocating calls stops at n = 6, and the last row must then end at 5.
        if (calls < n) {
            EXPECT_EQ(n - 1, table.back().last) << "the parse made " << calls << " allocating calls";
            return;
        }
        const Outcome *row = nullptr;
        // Where ranges overlap, the later row wins.
        for (const Outcome &candidate : table)
            if (candidate.first <= n && n <= candidate.last)
                row = &candidate;
        if (!row) {
            ADD_FAILURE() << "no expected outcome for failing call " << n << ": " << outcome;
            return;
        }
        EXPECT_EQ(outcome, row->expected) << "failing call " << n << (persistent ? " and later" : "");
    }
}

} // namespace test
