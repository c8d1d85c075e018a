// SPDX-License-Identifier: MIT
// Benchmarks of both parsers against two floors: the API's (floor.h) and
// the sequence of platform calls that the overview parse must make
// (sequence.h). maildparse_bench runs on the checking stand-in,
// maildparse_bench_plain on the plain platform (plain_platform.cpp), whose
// allocator is malloc: time, bytes/s, mails/s, allocating calls per mail
// and, on the stand-in, peak live bytes. After the runs a table gives the
// ratios, from separate and from paired runs.
//
//   maildparse_bench [benchmark flags]          run the suite
//   maildparse_bench --once overview N          parse one N-mail reply (for callgrind)
//   maildparse_bench --once sequence N          the sequence floor of one N-mail reply
//   maildparse_bench --once body BYTES          parse one body reply
#include "floor.h"
#include "replies.h"
#include "sequence.h"

#include "maildparse.h"
#include "standin_control.h"
#ifdef MAILDPARSE_BENCH_PLAIN
#include "plain_platform.h"
#endif

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

#ifdef MAILDPARSE_BENCH_PLAIN
constexpr bool kPlain = true;
unsigned long allocating_calls() { return plain_allocating_calls(); }
void reset_calls() { plain_reset_calls(); }
#else
constexpr bool kPlain = false;
unsigned long allocating_calls() { return standin_allocating_calls(); }
void reset_calls() { standin_reset_calls(); }
#endif

std::vector<char> writable(const std::string &reply) {
    std::vector<char> out(reply.begin(), reply.end());
    out.push_back('\0');
    return out;
}

using ParseFunction = int (*)(char *, maild_polled_acc_content *);

// One parse or floor run and the release of its record: what every timed
// iteration does.
int parse_once(ParseFunction parser, std::vector<char> &text) {
    maild_polled_acc_content content;
    int result = parser(text.data(), &content);
    maild_free_polled_acc_content(&content);
    return result;
}

void floor_overview_once(const std::string &reply) {
    maild_polled_acc_content content;
    bench::floor_overview(reply.data(), reply.size(), &content);
    benchmark::DoNotOptimize(content.overview);
    maild_free_polled_acc_content(&content);
}

void sequence_once(const bench::OverviewSequence &sequence, std::vector<char> &text) {
    maild_polled_acc_content content;
    sequence.run(text.data(), &content);
    benchmark::DoNotOptimize(content.overview);
    maild_free_polled_acc_content(&content);
}

void floor_body_once(const std::string &reply) {
    maild_polled_acc_content content;
    bench::floor_body(reply.data(), &content);
    benchmark::DoNotOptimize(content.text);
    maild_free_polled_acc_content(&content);
}

// Peak live bytes of one parse beyond what the finished record holds.
double peak_over_reply(const std::string &reply, ParseFunction parser) {
    std::vector<char> text = writable(reply);
    maild_polled_acc_content content;
    const size_t before = standin_live_bytes();
    standin_reset_peak();
    parser(text.data(), &content);
    const size_t record = standin_live_bytes() - before;
    const size_t peak = standin_peak_bytes() - before;
    maild_free_polled_acc_content(&content);
    return double(peak - record) / double(reply.size());
}

void set_counters(benchmark::State &state, size_t reply_bytes, size_t mails, unsigned long calls) {
    state.SetBytesProcessed(int64_t(state.iterations() * reply_bytes));
    if (mails) {
        state.SetItemsProcessed(int64_t(state.iterations() * mails));
        state.counters["calls/mail"] = double(calls) / double(state.iterations() * mails);
    }
    if (mails)
        state.SetComplexityN(int64_t(mails));
}

void BM_Overview(benchmark::State &state) {
    const size_t mails = size_t(state.range(0));
    const std::string reply = bench::overview_reply(mails);
    std::vector<char> text = writable(reply);
    reset_calls();
    for (auto _ : state)
        benchmark::DoNotOptimize(parse_once(maild_parse_overview, text));
    set_counters(state, reply.size(), mails, allocating_calls());
    if (!kPlain)
        state.counters["peak/reply"] = peak_over_reply(reply, maild_parse_overview);
}

void BM_OverviewSequence(benchmark::State &state) {
    const size_t mails = size_t(state.range(0));
    const std::string reply = bench::overview_reply(mails);
    const bench::OverviewSequence sequence(reply);
    std::vector<char> text = writable(reply);
    reset_calls();
    for (auto _ : state)
        sequence_once(sequence, text);
    set_counters(state, reply.size(), mails, allocating_calls());
}

void BM_OverviewFloor(benchmark::State &state) {
    const size_t mails = size_t(state.range(0));
    const std::string reply = bench::overview_reply(mails);
    reset_calls();
    for (auto _ : state)
        floor_overview_once(reply);
    set_counters(state, reply.size(), mails, allocating_calls());
}

void BM_Body(benchmark::State &state) {
    const std::string reply = bench::body_reply(size_t(state.range(0)));
    std::vector<char> text = writable(reply);
    for (auto _ : state)
        benchmark::DoNotOptimize(parse_once(maild_parse_body, text));
    set_counters(state, reply.size(), 0, 0);
}

void BM_BodyFloor(benchmark::State &state) {
    const std::string reply = bench::body_reply(size_t(state.range(0)));
    for (auto _ : state)
        floor_body_once(reply);
    set_counters(state, reply.size(), 0, 0);
}

// The machine's speed drifts between benchmarks, so the ratios to the floor
// are also measured in pairs: each iteration times one parse and one floor
// run of the same reply back to back.
template <typename Parse, typename Floor> double paired_ratio(benchmark::State &state, Parse parse, Floor floor) {
    using Clock = std::chrono::steady_clock;
    Clock::duration parsing{}, flooring{};
    for (auto _ : state) {
        const auto start = Clock::now();
        parse();
        const auto middle = Clock::now();
        floor();
        flooring += Clock::now() - middle;
        parsing += middle - start;
    }
    return double(parsing.count()) / double(flooring.count());
}

void BM_OverviewPaired(benchmark::State &state) {
    const std::string reply = bench::overview_reply(size_t(state.range(0)));
    std::vector<char> text = writable(reply);
    state.counters["parse/floor"] = paired_ratio(
        state, [&] { parse_once(maild_parse_overview, text); }, [&] { floor_overview_once(reply); });
}

void BM_OverviewSequencePaired(benchmark::State &state) {
    const std::string reply = bench::overview_reply(size_t(state.range(0)));
    const bench::OverviewSequence sequence(reply);
    std::vector<char> text = writable(reply);
    state.counters["parse/sequence"] = paired_ratio(
        state, [&] { parse_once(maild_parse_overview, text); }, [&] { sequence_once(sequence, text); });
}

void BM_BodyPaired(benchmark::State &state) {
    const std::string reply = bench::body_reply(size_t(state.range(0)));
    std::vector<char> text = writable(reply);
    state.counters["parse/floor"] = paired_ratio(
        state, [&] { parse_once(maild_parse_body, text); }, [&] { floor_body_once(reply); });
}

// Cost per mail of a 30 000-mail reply against that of a 1 000-mail one,
// timed in pairs: 30 small parses against one large parse; the same for
// the sequence floor, whose growth is the cache's share.
void BM_PerMailScaling(benchmark::State &state) {
    std::vector<char> small = writable(bench::overview_reply(1000));
    std::vector<char> large = writable(bench::overview_reply(30000));
    auto thirty_small = [&] {
        for (int i = 0; i < 30; ++i)
            parse_once(maild_parse_overview, small);
    };
    state.counters["large/small"] =
        1.0 / paired_ratio(state, thirty_small, [&] { parse_once(maild_parse_overview, large); });
}

void BM_SequencePerMailScaling(benchmark::State &state) {
    const std::string small_reply = bench::overview_reply(1000), large_reply = bench::overview_reply(30000);
    const bench::OverviewSequence small_sequence(small_reply), large_sequence(large_reply);
    std::vector<char> small = writable(small_reply), large = writable(large_reply);
    auto thirty_small = [&] {
        for (int i = 0; i < 30; ++i)
            sequence_once(small_sequence, small);
    };
    state.counters["large/small"] =
        1.0 / paired_ratio(state, thirty_small, [&] { sequence_once(large_sequence, large); });
}

void mail_counts(benchmark::internal::Benchmark *b) {
    for (int64_t mails : {1, 10, 100, 1000, 10000, 100000})
        b->Arg(mails);
}

void body_sizes(benchmark::internal::Benchmark *b) {
    for (int64_t bytes : {1 << 10, 64 << 10, 1 << 20, 8 << 20})
        b->Arg(bytes);
}

// A reply without mails has no complexity to fit, so it runs on its own.
BENCHMARK(BM_Overview)->Name("BM_OverviewHead")->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverviewFloor)->Name("BM_OverviewHeadFloor")->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Overview)->Apply(mail_counts)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverviewFloor)->Apply(mail_counts)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverviewSequence)->Apply(mail_counts)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Body)->Apply(body_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverviewPaired)->Arg(1000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverviewSequencePaired)->Arg(1000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BodyPaired)->Arg(8 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerMailScaling)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequencePerMailScaling)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BodyFloor)->Apply(body_sizes)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration, by name, for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs)
            if (!run.error_occurred && (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")) {
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
                for (const char *counter : {"peak/reply", "parse/floor", "parse/sequence", "large/small"})
                    if (auto found = run.counters.find(counter); found != run.counters.end())
                        counters_[run.benchmark_name() + " " + counter] = found->second;
            }
        ConsoleReporter::ReportRuns(runs);
    }

    void print_ratios() const {
        std::printf("\nplatform: %s\n", kPlain ? "plain (malloc)" : "checking stand-in");
        std::printf("\n%-26s %12s %12s %8s %12s %8s %10s\n", "separate runs", "parse (us)", "floor (us)", "ratio",
                    "seq. (us)", "ratio", "peak/reply");
        for (const auto &run : times_) {
            const std::string &name = run.first; // clang 14 cannot capture a structured binding
            const double time = run.second;
            if (name.find("Floor") != std::string::npos || name.find("Sequence") != std::string::npos ||
                name.find('/') == std::string::npos)
                continue;
            auto partner = [&](const char *kind) {
                std::string partner_name = name;
                partner_name.insert(partner_name.find('/'), kind);
                auto found = times_.find(partner_name);
                return found == times_.end() ? 0.0 : found->second;
            };
            const double floor = partner("Floor"), sequence = partner("Sequence");
            if (floor == 0.0)
                continue;
            auto peak = counters_.find(name + " peak/reply");
            std::printf("%-26s %12.2f %12.2f %8.2f %12s %8s %10s\n", name.c_str(), time, floor, time / floor,
                        sequence ? std::to_string(sequence).substr(0, 9).c_str() : "",
                        sequence ? std::to_string(time / sequence).substr(0, 4).c_str() : "",
                        peak == counters_.end() ? "" : std::to_string(peak->second).substr(0, 5).c_str());
        }
        std::printf("\n%-40s %8s\n", "paired runs", "ratio");
        for (const auto &[name, value] : counters_)
            if (name.find("peak/reply") == std::string::npos)
                std::printf("%-40s %8.3f\n", name.c_str(), value);
    }

  private:
    std::map<std::string, double> times_;
    std::map<std::string, double> counters_;
};

int run_once(const char *kind, const char *size) {
    const size_t n = std::strtoull(size, nullptr, 10);
    if (std::strcmp(kind, "sequence") == 0) {
        const std::string reply = bench::overview_reply(n);
        const bench::OverviewSequence sequence(reply);
        std::vector<char> text = writable(reply);
        sequence_once(sequence, text);
        return 0;
    }
    const bool overview = std::strcmp(kind, "overview") == 0;
    std::vector<char> text = writable(overview ? bench::overview_reply(n) : bench::body_reply(n));
    return parse_once(overview ? maild_parse_overview : maild_parse_body, text) == 1 ? 0 : 1;
}

// The sequence floor is only a floor if it makes the parse's calls: the
// same number of allocating calls for the same reply, on this platform.
void check_sequence_matches_the_parse() {
    const std::string reply = bench::overview_reply(100);
    const bench::OverviewSequence sequence(reply);
    std::vector<char> text = writable(reply);
    reset_calls();
    parse_once(maild_parse_overview, text);
    const unsigned long parse_calls = allocating_calls();
    reset_calls();
    sequence_once(sequence, text);
    const unsigned long sequence_calls = allocating_calls();
    if (parse_calls == 0 || parse_calls != sequence_calls) {
        std::fprintf(stderr, "the sequence floor makes %lu allocating calls, the parse %lu%s\n", sequence_calls,
                     parse_calls, parse_calls == 0 ? " (is the platform in use?)" : "");
        std::exit(1);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "--once") == 0)
        return run_once(argv[2], argv[3]);
    check_sequence_matches_the_parse();
    // Keep freed memory in the process, as a firmware's slab allocator does,
    // so that every iteration does not pay page faults for fresh pages.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
