// SPDX-License-Identifier: MIT
// The allocation-failure torture: every reply of the seed corpus (which
// holds every reply of the test tables and the samples) is parsed with each
// allocating call failed in turn, once alone and once with every later call
// failing too. Each run must restore the reply, give 0 or 1, link only
// complete entries and leave nothing live after the release. Every call
// site that the corpus's parses reach must be failed by one of the runs; the
// sites are told apart by the calls themselves, so the sweep follows the code
// through renames and moves. The corpus holds every reply of the test
// tables, and the coverage gate holds the tests to every line of the library.
#include "support.h"

#include "standin_control.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// An allocating call site of the library, known from the calls it makes:
// an allocator call by its file and line tags, a string-list call (which
// carries no tags) by the return address the stand-in records.
struct CallSite {
    standin_call_kind kind;
    std::string file;
    int line = 0;
    uintptr_t caller = 0;

    bool operator<(const CallSite &other) const {
        return std::tie(kind, file, line, caller) < std::tie(other.kind, other.file, other.line, other.caller);
    }
};

bool is_list_call(standin_call_kind kind) { return kind == STANDIN_SPLIT || kind == STANDIN_APPEND; }

CallSite site_of(const standin_call &call) {
    if (is_list_call(call.kind))
        return {call.kind, "", 0, reinterpret_cast<uintptr_t>(call.caller)};
    return {call.kind, call.file ? call.file : "(null)", call.line, 0};
}

const char *kind_name(standin_call_kind kind) {
    switch (kind) {
    case STANDIN_DMALLOC: return "slab_dmalloc";
    case STANDIN_DSTRDUP: return "slab_dstrdup";
    case STANDIN_DSTRNDUP: return "slab_dstrndup";
    case STANDIN_SPLIT: return "stringlist_split";
    case STANDIN_APPEND: return "stringlist_append_string";
    }
    return "?";
}

// "slab_dstrdup at maildparse:123", "stringlist_split from libmaildparse.so.1+0x1a2c".
std::string describe_site(const CallSite &site) {
    std::ostringstream text;
    text << kind_name(site.kind);
    if (!is_list_call(site.kind)) {
        text << " at " << site.file << ":" << site.line;
        return text.str();
    }
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(site.caller), &info) && info.dli_fname) {
        const std::string object = info.dli_fname;
        text << " from " << object.substr(object.rfind('/') + 1) << "+0x" << std::hex
             << site.caller - reinterpret_cast<uintptr_t>(info.dli_fbase);
    } else {
        text << " from 0x" << std::hex << site.caller;
    }
    return text.str();
}

// Every site that the parses called, and those of them that were made to fail.
struct Observed {
    std::set<CallSite> called;
    std::set<CallSite> failed;
};

void record_call(const standin_call *call, void *context) {
    auto *observed = static_cast<Observed *>(context);
    const CallSite site = site_of(*call);
    observed->called.insert(site);
    if (call->failed)
        observed->failed.insert(site);
}

struct CorpusReply {
    std::string name;
    test::ParseFunction parser;
    std::string reply;
};

std::vector<CorpusReply> corpus() {
    std::vector<CorpusReply> replies;
    const std::pair<const char *, test::ParseFunction> kinds[] = {{"overview", maild_parse_overview},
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
    Observed observed;
    standin_observe_calls(record_call, &observed);
    unsigned long points = 0;
    for (const CorpusReply &c : replies)
        for (bool persistent : {false, true})
            for (unsigned long n = 1; torture_once(c, n, persistent); ++n)
                ++points;
    standin_observe_calls(nullptr, nullptr);

    ASSERT_FALSE(observed.called.empty());
    std::string missed;
    std::set<std::string> other_file_tags;
    for (const CallSite &site : observed.called) {
        if (!observed.failed.count(site))
            missed.append("\n  ").append(describe_site(site));
        if (!is_list_call(site.kind) && site.file != "maildparse")
            other_file_tags.insert(site.file);
    }
    EXPECT_EQ(missed, "") << "allocating call sites that the corpus reaches but no sweep failed";
    EXPECT_TRUE(other_file_tags.empty()) << "allocator calls tagged with another file than \"maildparse\", such as \""
                                         << (other_file_tags.empty() ? "" : *other_file_tags.begin()) << "\"";
    std::printf("swept %lu allocation points over %zu replies; failed %zu of %zu call sites:\n", points,
                replies.size(), observed.failed.size(), observed.called.size());
    for (const CallSite &site : observed.called)
        std::printf("  %s\n", describe_site(site).c_str());
}

} // namespace
