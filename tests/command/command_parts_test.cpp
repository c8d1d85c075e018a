// SPDX-License-Identifier: MIT
// The command's input buffer growth and its printed-text helper, at the
// sizes a 32-bit target reaches only with gigabytes.
#include "input.h"
#include "writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

TEST(InputGrowth, DoublesUpToTheLargestReplyAndNeverWraps) {
    const size_t largest = SIZE_MAX / 2; // the largest --max-size
    const struct {
        size_t capacity, max_size, grown;
    } rows[] = {
        {65536, size_t(64) << 20, 131072},
        {size_t(48) << 20, size_t(64) << 20, (size_t(64) << 20) + 2},  // capped at the reply, probe, terminator
        {(size_t(64) << 20) + 2, size_t(64) << 20, (size_t(64) << 20) + 2},
        {SIZE_MAX / 4 + 1, largest, largest + 2},  // 1 GiB on 32 bits: doubling reaches the cap
        {largest / 2, largest, largest / 2 * 2},   // just below half: a doubling that fits
        {SIZE_MAX / 2 + 1, largest, largest + 2},  // 2 GiB on 32 bits: doubling would wrap to 0
    };
    for (const auto &row : rows)
        EXPECT_EQ(tool::grown_capacity(row.capacity, row.max_size), row.grown) << row.capacity;
}

// What a pipe read back after `write` wrote through an Output of `capacity`.
template <typename Write> std::string written(Write write, size_t capacity = tool::Output::kLargeBuffer) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    {
        tool::Output out(ends[1], capacity);
        write(out);
        EXPECT_EQ(out.finish(), 0);
    }
    close(ends[1]);
    std::string text;
    char chunk[256];
    for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, size_t(n));
    close(ends[0]);
    return text;
}

TEST(PutPrinted, WritesWhatSnprintfStoredEvenWhenItTruncated) {
    EXPECT_EQ(written([](tool::Output &out) {
                  char text[8];
                  volatile int number = 123456789; // not a constant, whose truncation the compiler would warn of
                  const int length = std::snprintf(text, sizeof text, "%d", int(number));
                  out.put_printed(text, sizeof text, length);
              }),
              "1234567");
    EXPECT_EQ(written([](tool::Output &out) {
                  char text[16];
                  out.put_printed(text, sizeof text, std::snprintf(text, sizeof text, "n=%d", 42));
              }),
              "n=42");
    EXPECT_EQ(written([](tool::Output &out) { out.put_printed("x", 2, -1); }), "");
}

// An output buffer that cannot be had: the small one inside serves, and
// nothing is lost. (A sanitizer's allocator refuses such a size loudly.)
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MAILDPARSE_SANITIZED_ALLOCATOR
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(MAILDPARSE_SANITIZED_ALLOCATOR)
TEST(OutputBuffer, WithoutMemoryTheSmallOneServes) {
    const std::string text(5000, 'x'); // five times the small buffer
    EXPECT_EQ(written([&](tool::Output &out) { out.put(tool::View(text.data(), text.size())); }, SIZE_MAX / 2), text);
}
#endif

} // namespace
