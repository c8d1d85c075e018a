// SPDX-License-Identifier: MIT
// The stand-in allocator's own checks, on which every leak and misuse
// finding of the other tests rests.
#include "firmware_utils.h"
#include "standin_control.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// The byte count covers what callers ask for: 100, plus "hel" and its terminator, makes 104. The
// peak is read after the first release and must still show both blocks together.
TEST(StandinAllocator, CountsLiveBlocksBytesAndPeak) {
    standin_reset_peak();
    // Bytes are compared against this starting value, whereas the block counts below are absolute
    // and need every earlier test to have released its blocks.
    const size_t bytes = standin_live_bytes();
    void *a = slab_dmalloc(100, "t", 1);
    char *b = slab_dstrndup("hello", 3, "t", 2);
    EXPECT_STREQ(b, "hel");
    EXPECT_EQ(standin_live_blocks(), 2u);
    EXPECT_EQ(standin_live_bytes(), bytes + 104);
    slab_cbcontext_free(a, "t", 3);
    EXPECT_EQ(standin_peak_bytes(), bytes + 104);
    EXPECT_EQ(standin_report_live(stderr), 1u);
    slab_cbcontext_free(b, "t", 4);
    EXPECT_EQ(standin_live_blocks(), 0u);
}

// Call 1 always succeeds and call 2, the split, always fails. Call 3 shows the difference: it
// fails only in the persistent round. The count is 3 in both rounds, so failed calls count, and a
// split counts as one call however many pieces it makes.
TEST(StandinAllocator, FailsTheChosenCallOnceOrFromThenOn) {
    for (int persistent : {0, 1}) {
        standin_reset_calls();
        standin_fail_call(2, persistent);
        char *first = slab_dstrdup("a", "t", 1);
        stringlist *second = stringlist_split("a,b", ",");
        stringlist *third = nullptr;
        int appended = stringlist_append_string(&third, "c");
        EXPECT_NE(first, nullptr);
        EXPECT_EQ(second, nullptr);
        EXPECT_EQ(appended < 0, persistent == 1);
        EXPECT_EQ(standin_allocating_calls(), 3u);
        standin_reset_calls();
        slab_cbcontext_free(first, "t", 2);
        // In the persistent round the append failed and this list is still null, which the release
        // must accept.
        stringlist_free(&third);
        EXPECT_EQ(standin_live_blocks(), 0u);
    }
}

// Four tabs give five pieces, including the empty ones at both ends.
TEST(StandinStringList, KeepsEmptyPiecesInOrder) {
    stringlist *list = stringlist_split("\ta\t\tb\t", "\t");
    std::string pieces;
    for (stringlist *node = list; node; node = node->next)
        pieces += std::string("[") + node->text + "]";
    EXPECT_EQ(pieces, "[][a][][b][]");
    // The tail ends up as the address of the last null link, so the appended node joins the list
    // and one release covers it.
    stringlist **tail = &list;
    while (*tail)
        tail = &(*tail)->next;
    // This must stop the test on failure, since the next line follows the new node.
    ASSERT_EQ(stringlist_append_string(tail, "c"), 0);
    EXPECT_STREQ((*tail)->text, "c");
    stringlist_free(&list);
    EXPECT_EQ(list, nullptr);
    // The first release set the head to null, so a second one has nothing to free.
    stringlist_free(&list);
    EXPECT_EQ(standin_live_blocks(), 0u);
}

// An empty first or last piece stays: two tabs give three empty pieces, and only the middle one
// goes.
TEST(StandinStringList, DropsOnlyTheEmptyPiecesBetweenSeparatorsWhenAsked) {
    test::DroppingEmptyPieces dropping;
    const struct {
        const char *text;
        const char *pieces;
    } kCases[] = {{"\ta\t\tb\t", "[][a][b][]"}, {"a\t\t\tb", "[a][b]"}, {"\t\t", "[][]"}, {"", "[]"}, {"ab", "[ab]"}};
    for (const auto &c : kCases) {
        stringlist *list = stringlist_split(c.text, "\t");
        std::string pieces;
        for (stringlist *node = list; node; node = node->next)
            pieces += std::string("[") + node->text + "]";
        EXPECT_EQ(pieces, c.pieces) << "of the text \"" << c.text << '"';
        stringlist_free(&list);
    }
    EXPECT_EQ(standin_live_blocks(), 0u);
}

TEST(StandinPidFile, PositiveOnlyForARunningProcess) {
    char path[] = "/tmp/standin-pid-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    auto write_pid = [&](const std::string &text) {
        // Emptying the file first keeps the tail of a longer earlier text from surviving behind a
        // shorter one.
        ASSERT_EQ(ftruncate(fd, 0), 0);
        ASSERT_EQ(pwrite(fd, text.data(), text.size(), 0), ssize_t(text.size()));
    };
    write_pid(std::to_string(getpid()) + "\n");
    EXPECT_EQ(pidfile_read(path), int(getpid()));
    write_pid("2147483646\n"); // no such process
    EXPECT_LE(pidfile_read(path), 0);
    write_pid("garbage\n");
    EXPECT_LE(pidfile_read(path), 0);
    close(fd);
    unlink(path);
    EXPECT_LE(pidfile_read(path), 0); // no file
}

using StandinDeathTest = ::testing::Test;

// Each death statement runs in a child process, so its blocks do not enter this process's counts.
TEST_F(StandinDeathTest, AbortsOnMisuseNamingTheTags) {
    EXPECT_DEATH(slab_cbcontext_free(nullptr, "caller.c", 17), "release of null .*caller.c:17");
    EXPECT_DEATH(
        {
            char *block = slab_dstrdup("x", "t", 1);
            slab_cbcontext_free(block, "t", 2);
            slab_cbcontext_free(block, "caller.c", 18);
        },
        // Under AddressSanitizer the read of the released header is caught first.
        "already released block .*caller.c:18|heap-use-after-free");
    EXPECT_DEATH(
        {
            auto *foreign = static_cast<char *>(std::calloc(1, 256));
            slab_cbcontext_free(foreign + 128, "caller.c", 19);
        },
        "release of an unknown or already released block .*caller.c:19");
    EXPECT_DEATH(slab_dstrndup("ab", 3, "caller.c", 20), "more bytes than the text holds.*caller.c:20");
}

} // namespace
