// SPDX-License-Identifier: MIT
// Shared helpers of the unit tests: guarded replies, garbage records, record texts.
#include "support.h"

#include "comparison.h"

#include "standin_control.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace test {

// The switch is global and simply on or off, so these objects must not be nested: the inner one
// would turn it off for the outer.
DroppingEmptyPieces::DroppingEmptyPieces() { standin_drop_empty_pieces(1); }
DroppingEmptyPieces::~DroppingEmptyPieces() { standin_drop_empty_pieces(0); }

// The text is placed so that its terminator is the last byte before an unreadable page, and a
// parser reading one byte further crashes at once. With pages of 4096 bytes, a text of 5 takes 6
// bytes and one page; the mapping is 8192 bytes, the text starts at 4090 and its terminator is at
// 4095.
GuardedReply::GuardedReply(std::string_view text) : original_(text) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // The terminator is counted, so even an empty text gets one readable page.
    const size_t bytes = text.size() + 1;
    const size_t pages = (bytes + page - 1) / page;
    mapping_size_ = (pages + 1) * page;
    void *mapping = mmap(nullptr, mapping_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        ADD_FAILURE() << "mmap failed";
        std::abort();
    }
    mapping_ = static_cast<char *>(mapping);
    if (mprotect(mapping_ + pages * page, page, PROT_NONE) != 0) {
        ADD_FAILURE() << "mprotect failed";
        std::abort();
    }
    text_ = mapping_ + pages * page - bytes;
    std::memcpy(text_, text.data(), text.size());
    text_[text.size()] = '\0';
}

GuardedReply::~GuardedReply() { munmap(mapping_, mapping_size_); }

// The comparison goes by length and includes the terminator, so a change behind an embedded zero
// byte is found too.
bool GuardedReply::unchanged() const {
    return std::memcmp(text_, original_.c_str(), original_.size() + 1) == 0;
}

// The pattern makes pointers non-null and numbers odd, so a field that the parser forgot to set
// does not pass for a cleared one.
void fill_with_garbage(maild_polled_acc_content &content) {
    std::memset(&content, 0xa5, sizeof content);
}

namespace {

// Null is printed without quotes and an empty string with them, so the two stay distinct.
// Backslashes are escaped so that a real newline differs from a backslash followed by an n.
std::string quoted(const char *text) {
    if (!text)
        return "null";
    std::string out = "\"";
    for (const char *p = text; *p; ++p) {
        switch (*p) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default: out += *p;
        }
    }
    return out + "\"";
}

} // namespace

std::string describe(const maild_polled_acc_content &c, int result) {
    std::string out = "result=" + std::to_string(result) + " server=" + quoted(c.server) +
                      " port=" + std::to_string(c.port) + " user=" + quoted(c.user) +
                      " number=" + std::to_string(c.number) + " new=" + std::to_string(c.number_new) +
                      " marked=" + std::to_string(c.number_marked) + " error=" + std::to_string(c.error) +
                      " uid=" + quoted(c.uid) + " text=" + quoted(c.text) + " mails=[";
    // Entries are printed in list order, which makes the order part of the expected text.
    for (const maild_overview *m = c.overview; m; m = m->next) {
        if (m != c.overview)
            out += ", ";
        out += "{uid=" + quoted(m->uid) + " from=" + quoted(m->from) + " subject=" + quoted(m->subject) +
               " date=" + std::to_string(m->date_sec) + " state=" + std::to_string(m->state) +
               " attach=" + std::to_string(m->attach) + "}";
    }
    return out + "]";
}

namespace {

// With MAILDPARSE_DUMP_REPLIES=DIR, every reply parsed here is written to
// DIR/overview or DIR/body as a fuzz input (two header bytes: no failure),
// which is how the fuzz seed corpus is made from the test tables.
void dump_reply(ParseFunction parser, std::string_view reply) {
    const char *directory = std::getenv("MAILDPARSE_DUMP_REPLIES");
    if (!directory)
        return;
    // The name depends only on the bytes of the reply, so a reply that occurs in several tests, or
    // in a second run, writes the same file again.
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : reply)
        hash = (hash ^ c) * 1099511628211ull;
    char name[32];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    std::string path = std::string(directory) + (parser == maild_parse_body ? "/body/" : "/overview/") + name;
    // Opening a file does not create directories, so both subdirectories must exist already;
    // otherwise the reply is skipped silently.
    if (FILE *file = std::fopen(path.c_str(), "wb")) {
        std::fwrite("\0\0", 1, 2, file);
        std::fwrite(reply.data(), 1, reply.size(), file);
        std::fclose(file);
    }
}

} // namespace

std::string parse_and_describe(ParseFunction parser, std::string_view reply) {
    // The reply is written before it is parsed, so one that crashes the parser is still on disk.
    dump_reply(parser, reply);
    // The count is taken relative to the caller's, who may hold blocks of its own.
    const size_t live_before = standin_live_blocks();
    GuardedReply guarded(reply);
    maild_polled_acc_content content;
    fill_with_garbage(content);
    int result = parser(guarded.data(), &content);
    EXPECT_TRUE(guarded.unchanged()) << "reply changed: " << reply;
    // The text must be made before the release, because the record's strings are read for it.
    std::string outcome = describe(content, result);
    maild_free_polled_acc_content(&content);
    EXPECT_EQ(standin_live_blocks(), live_before) << "blocks left after release: " << reply;
    return outcome;
}

// The reply gets a guarded copy of its own, so an overrun is caught here as well. A disagreement
// reports both sides' view of the reply.
void expect_explanation_agrees(ParseFunction parser, std::string_view reply) {
    GuardedReply guarded(reply);
    const explain::Agreement a = explain::hold_to_library(
        guarded.data(), parser == maild_parse_body ? explain::ReplyForm::Body : explain::ReplyForm::Overview);
    EXPECT_TRUE(a.agrees()) << "the command's explanation disagrees: it says "
                            << (a.explanation.understood ? "understood" : "not understood") << " with "
                            << a.explanation.mails_taken << " mails; the parse gave " << a.result << " with "
                            << a.entries;
}

std::ostream &operator<<(std::ostream &out, const ReplyCase &c) { return out << c.name; }

// Values go in unescaped, so a case can place tags, tabs or newlines inside a field. No closing
// mail tag is written, and the fields touch each other because the parser accepts nothing between
// them.
std::string mail(std::string_view from, std::string_view subject, std::string_view uid,
                 std::string_view date, std::string_view state, std::string_view attach) {
    std::string out = "<_mail>";
    out.append("<_from>").append(from).append("</_from>");
    out.append("<_subject>").append(subject).append("</_subject>");
    out.append("<_uid>").append(uid).append("</_uid>");
    out.append("<_date_sec>").append(date).append("</_date_sec>");
    out.append("<_state>").append(state).append("</_state>");
    out.append("<_attach>").append(attach).append("</_attach>");
    return out;
}

} // namespace test
