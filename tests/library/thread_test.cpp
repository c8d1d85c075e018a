// SPDX-License-Identifier: MIT
// Eight threads parse different replies into their own records at once,
// sharing only the allocator; each outcome must equal the one-thread
// outcome. Under ThreadSanitizer this also proves the absence of races.
#include "support.h"

#include "standin_control.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct Job {
    test::ParseFunction parser;
    std::string reply;
};

// Parses a private, terminated copy, because the parser takes a writable text while the job is
// shared by all rounds. The description is made before the release, while the record still holds
// its texts.
std::string outcome(const Job &job) {
    std::vector<char> reply(job.reply.begin(), job.reply.end());
    reply.push_back('\0');
    maild_polled_acc_content content;
    int result = job.parser(reply.data(), &content);
    std::string described = test::describe(content, result);
    maild_free_polled_acc_content(&content);
    return described;
}

// Even jobs are overviews and odd ones bodies. The job's number goes into its texts, so that data
// from another thread's reply would show in the outcome.
std::vector<Job> jobs() {
    std::vector<Job> out;
    for (int t = 0; t < 8; ++t) {
        const std::string n = std::to_string(t);
        if (t % 2 == 0) {
            std::string reply = "OK\toverview\tserver:host" + n + ",port:" + n + ",user:u" + n +
                                "\tnumber:0\tnumber_new:" + n + "\tnumber_marked:0\tlist:";
            // Job t gets t + 1 mails: job 4 has uids 4-0 to 4-4, in turn new and read.
            for (int m = 0; m <= t; ++m)
                reply += test::mail("f" + n, "s", n + "-" + std::to_string(m), "1", m % 2 ? "read" : "new", "yes");
            out.push_back({maild_parse_overview, reply});
        } else {
            out.push_back({maild_parse_body, "OK\tbody\tserver:host" + n + ",port:1,user:u\tinfo:<_mail><_uid>" + n +
                                                 "</_uid></_mail>\tbody:text of " + n});
        }
    }
    return out;
}

TEST(Threads, EightThreadsParseTheirOwnRepliesAtOnce) {
    const std::vector<Job> work = jobs();
    // Computed before any thread starts, as the one-thread reference.
    std::vector<std::string> expected;
    for (const Job &job : work)
        expected.push_back(outcome(job));
    // One counter per thread, sized beforehand: each thread writes only its own element, so no
    // lock is needed.
    std::vector<int> mismatches(work.size(), 0);
    std::vector<std::thread> threads;
    // `t` is captured by value because the loop goes on changing it; what is captured by reference
    // outlives the joins below.
    for (size_t t = 0; t < work.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 300; ++round)
                mismatches[t] += outcome(work[t]) != expected[t];
        });
    for (std::thread &thread : threads)
        thread.join();
    for (size_t t = 0; t < work.size(); ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t << ", expected " << expected[t];
    // Counted after the joins, when every record has been released.
    EXPECT_EQ(standin_live_blocks(), 0u);
}

} // namespace
