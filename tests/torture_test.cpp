// SPDX-License-Identifier: MIT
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

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// An allocating call site of the library: its line, and for string-list
// calls the kind and the function it stands in.
struct CallSite {
    int line;
    bool list_call;
    standin_call_kind kind;
    std::string function;
};

// Source lines of the library that make an allocating call, through its
// wrappers (whose own bodies are not sites). A function is a line at column
// 0 that opens a body; the library's functions are all written so.
std::vector<CallSite> allocating_call_sites() {
    std::ifstream source(MAILDPARSE_SOURCE);
    const std::regex call(
        R"(\b(copy_text|copy_bytes|allocate|split_leading|stringlist_split|stringlist_append_string)\()");
    const std::regex definition(R"(^[A-Za-z\[][^(;]*\b([A-Za-z_]\w*)\([^;]*\)\s*\{\s*$)");
    const std::regex call_name("copy_text|copy_bytes|allocate|split_leading");
    std::vector<CallSite> sites;
    std::string line;
    std::string function;
    for (int number = 1; std::getline(source, line); ++number) {
        std::smatch match;
        if (std::regex_search(line, match, definition)) {
            function = match[1].str();
            continue;
        }
        if (!std::regex_search(line, match, call) || std::regex_match(function, call_name))
            continue;
        const std::string name = match[1].str();
        const bool split = name == "split_leading" || name == "stringlist_split";
        const bool list_call = split || name == "stringlist_append_string";
        sites.push_back({number, list_call, split ? STANDIN_SPLIT : STANDIN_APPEND, function});
    }
    return sites;
}

// What the observer knows of the parse in progress. String-list calls carry
// no line tag, so they are told apart by the order in which a parse makes
// them: an overview parse splits its head or its error form's account text
// first, and every other split is the account element's; all appends cut
// the mail pieces.
struct Observed {
    bool overview = false;
    bool error_form = false;
    unsigned splits = 0;
    std::set<int> allocator_lines;                        // line tags of failed allocator calls
    std::set<std::string> other_file_tags;                // allocator file tags other than the unit's
    std::set<std::pair<int, std::string>> list_functions; // kind and function of failed list calls

    void start(const std::string &reply, bool overview_parser) {
        overview = overview_parser;
        error_form = reply.rfind("ERROR\toverview", 0) == 0;
        splits = 0;
    }

    std::string list_function(standin_call_kind kind) {
        if (kind == STANDIN_APPEND)
            return "cut_mail_pieces";
        if (++splits == 1 && overview)
            return error_form ? "parse_overview_error" : "parse_overview_success";
        return "parse_server_info";
    }
};

void record_call(const standin_call *call, void *context) {
    auto *observed = static_cast<Observed *>(context);
    const bool list_call = call->kind == STANDIN_SPLIT || call->kind == STANDIN_APPEND;
    const std::string function = list_call ? observed->list_function(call->kind) : "";
    if (!list_call && (!call->file || std::string(call->file) != "maildparse"))
        observed->other_file_tags.insert(call->file ? call->file : "(null)");
    if (!call->failed)
        return;
    if (list_call)
        observed->list_functions.insert({call->kind, function});
    else
        observed->allocator_lines.insert(call->line);
}

bool site_reached(const CallSite &site, const std::vector<CallSite> &sites, const Observed &observed) {
    if (!site.list_call)
        return observed.allocator_lines.count(site.line) != 0;
    for (const CallSite &other : sites)
        if (other.line != site.line && other.list_call && other.kind == site.kind && other.function == site.function)
            ADD_FAILURE() << "two string-list calls of one kind in " << site.function << " cannot be told apart";
    return observed.list_functions.count({site.kind, site.function}) != 0;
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
bool torture_once(const CorpusReply &c, unsigned long n, bool persistent, Observed &observed) {
    test::GuardedReply guarded(c.reply);
    observed.start(c.reply, c.parser == maild_parse_overview);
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
    Observed observed;
    standin_observe_calls(record_call, &observed);
    unsigned long points = 0;
    for (const CorpusReply &c : replies)
        for (bool persistent : {false, true})
            for (unsigned long n = 1; torture_once(c, n, persistent, observed); ++n)
                ++points;
    standin_observe_calls(nullptr, nullptr);

    const std::vector<CallSite> sites = allocating_call_sites();
    ASSERT_FALSE(sites.empty());
    std::string missed;
    size_t failed_sites = 0;
    for (const CallSite &site : sites) {
        if (site_reached(site, sites, observed))
            ++failed_sites;
        else
            missed.append(" ").append(std::to_string(site.line));
    }
    EXPECT_EQ(missed, "") << "allocating call sites on these lines were never failed";
    EXPECT_TRUE(observed.other_file_tags.empty())
        << "allocator calls tagged with another file than \"maildparse\", such as \""
        << (observed.other_file_tags.empty() ? "" : *observed.other_file_tags.begin()) << "\"";
    std::printf("swept %lu allocation points over %zu replies; failed %zu of %zu call sites\n", points,
                replies.size(), failed_sites, sites.size());
}

} // namespace
