// The allocation-failure torture: every reply of the seed corpus (which
// holds every reply of the test tables and the samples) is parsed with each
// allocating call failed in turn, once alone and once with every later call
// failing too. Each run must restore the reply, give 0 or 1, link only
// complete entries and leave nothing live after the release. The failed
// calls must between them reach every allocating call site of the library,
// so that a new site cannot go untested.
#include "support.h"

#include "standin_control.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct FailedCalls {
    std::set<int> allocator_lines; // line tags of failed allocator calls
    std::set<const void *> list_callers; // return addresses of failed list calls
};

void record_failure(const standin_call *call, void *context) {
    if (!call->failed)
        return;
    auto *failed = static_cast<FailedCalls *>(context);
    if (call->file)
        failed->allocator_lines.insert(call->line);
    else
        failed->list_callers.insert(call->caller);
}

// Source lines of the library that make an allocating call.
std::set<int> allocating_call_sites() {
    std::ifstream source(MAILDPARSE_SOURCE);
    const std::regex call(R"(\b(copy_text|copy_bytes|allocate|stringlist_split|stringlist_append_string)\()");
    std::set<int> sites;
    std::string line;
    for (int number = 1; std::getline(source, line); ++number)
        if (std::regex_search(line, call) && line.find("__builtin_LINE") == std::string::npos)
            sites.insert(number);
    return sites;
}

// Source lines of return addresses into the library, by addr2line.
std::set<int> source_lines(const std::set<const void *> &callers) {
    std::set<int> lines;
    if (callers.empty())
        return lines;
    Dl_info info{};
    EXPECT_NE(dladdr(*callers.begin(), &info), 0);
    std::ostringstream command;
    command << MAILDPARSE_ADDR2LINE << " -e " << info.dli_fname;
    // One byte back lies inside the call; bit 0 marks Thumb code on ARM.
    for (const void *caller : callers)
        command << " 0x" << std::hex
                << ((reinterpret_cast<uintptr_t>(caller) & ~uintptr_t(1)) - reinterpret_cast<uintptr_t>(info.dli_fbase) - 1);
    FILE *output = popen(command.str().c_str(), "r");
    EXPECT_NE(output, nullptr);
    char buffer[4096];
    const std::regex location(R"(maildparse\.cpp:(\d+))");
    while (output && std::fgets(buffer, sizeof buffer, output)) {
        std::cmatch match;
        if (std::regex_search(buffer, match, location))
            lines.insert(std::stoi(match[1].str()));
        else
            ADD_FAILURE() << "addr2line gave no source line: " << buffer;
    }
    if (output)
        pclose(output);
    return lines;
}

struct CorpusReply {
    std::string name;
    test::Parser parser;
    std::string reply;
};

std::vector<CorpusReply> corpus() {
    std::vector<CorpusReply> replies;
    const std::pair<const char *, test::Parser> kinds[] = {{"overview", maild_parse_overview},
                                                           {"body", maild_parse_body}};
    for (const auto &[kind, parser] : kinds) {
        for (const auto &entry : std::filesystem::directory_iterator(std::string(MAILDPARSE_CORPUS) + "/" + kind)) {
            std::ifstream file(entry.path(), std::ios::binary);
            std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            // Past the two header bytes, up to a NUL: the reply as a parser sees it.
            std::string reply = data.size() > 2 ? data.substr(2) : "";
            replies.push_back({entry.path().filename().string(), parser, reply.substr(0, reply.find('\0'))});
        }
    }
    return replies;
}

// One parse with call n failing; false when the parse made fewer calls.
bool torture_once(const CorpusReply &c, unsigned long n, bool persistent) {
    test::GuardedReply guarded(c.reply);
    maild_polled_acc_content content;
    test::fill_with_garbage(content);
    standin_reset_calls();
    standin_fail_call(n, persistent);
    int result = c.parser(guarded.data(), &content);
    const unsigned long calls = standin_allocating_calls();
    standin_reset_calls();
    EXPECT_TRUE(guarded.unchanged()) << c.name << " call " << n;
    EXPECT_TRUE(result == 0 || result == 1) << c.name << " call " << n;
    for (const maild_overview *m = content.overview; m; m = m->next)
        EXPECT_TRUE(m->uid && m->from && m->subject) << c.name << " call " << n;
    maild_free_polled_acc_content(&content);
    EXPECT_EQ(standin_live_blocks(), 0u) << c.name << " call " << n;
    return calls >= n;
}

TEST(Torture, EveryFailureOfEveryCorpusReplyIsSafeAndEverySiteIsReached) {
    const std::vector<CorpusReply> replies = corpus();
    ASSERT_GT(replies.size(), 50u);
    FailedCalls failed;
    standin_observe_calls(record_failure, &failed);
    unsigned long points = 0;
    for (const CorpusReply &c : replies)
        for (bool persistent : {false, true})
            for (unsigned long n = 1; torture_once(c, n, persistent); ++n)
                ++points;
    standin_observe_calls(nullptr, nullptr);

    std::set<int> reached = failed.allocator_lines;
    for (int line : source_lines(failed.list_callers))
        reached.insert(line);
    const std::set<int> sites = allocating_call_sites();
    ASSERT_FALSE(sites.empty());
    std::string missed;
    size_t failed_sites = 0;
    for (int site : sites) {
        if (reached.count(site))
            ++failed_sites;
        else
            missed += " " + std::to_string(site);
    }
    EXPECT_EQ(missed, "") << "allocating call sites on these lines were never failed";
    std::printf("swept %lu allocation points over %zu replies; failed %zu of %zu call sites\n", points,
                replies.size(), failed_sites, sites.size());
}

} // namespace
