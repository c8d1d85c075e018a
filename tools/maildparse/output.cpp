// SPDX-License-Identifier: MIT
// The command's writer, its escaping for terminals and for JSON strings, and its messages.
#include "output.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace tool {
namespace {

// The reader of standard output went away: end as the other tools of a
// pipeline do, by SIGPIPE, even when it was ignored or blocked.
[[noreturn]] void end_by_closed_pipe() {
    // The default action must be back and the signal unblocked before the raise; ignored, it would
    // be dropped, and blocked, it would stay pending. The exit is a fallback with the status
    // shells report for such an end, 141 where SIGPIPE is 13.
    signal(SIGPIPE, SIG_DFL);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipe_signal, nullptr);
    raise(SIGPIPE);
    _exit(128 + SIGPIPE);
}

// The two-character escape of a byte that has one, else null.
const char *short_escape(uint32_t cp) {
    // Backslash and quote are printable but escaped as well, so that a backslash in the data
    // cannot be mistaken for the start of an escape.
    switch (cp) {
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '"': return "\\\"";
    case '\\': return "\\\\";
    default: return nullptr;
    }
}

} // namespace

Output::Output(int fd, size_t capacity)
    : fd_(fd), error_(0), used_(0), capacity_(sizeof small_), buffer_(small_) {
    if (capacity > sizeof small_) {
        // A failed allocation is no error: the small buffer stays in use and the output is written
        // in smaller pieces.
        if (char *large = static_cast<char *>(malloc(capacity))) {
            buffer_ = large;
            capacity_ = capacity;
        }
    }
}

// Nothing is written here: text still in the buffer is lost unless finish() was called before.
Output::~Output() {
    if (buffer_ != small_)
        free(buffer_);
}

void Output::put_in_parts(View text) {
    while (!text.empty()) {
        // A flush empties the buffer even after a write error, so there is room again and the loop
        // ends. With capacity 16 and 6 used, 20 bytes go in as 10 and 10.
        if (used_ == capacity_)
            flush();
        size_t room = capacity_ - used_;
        size_t n = text.size() < room ? text.size() : room;
        memcpy(buffer_ + used_, text.data(), n);
        used_ += n;
        text.remove_prefix(n);
    }
}

void Output::number(long long value) {
    char text[24];
    char *const end = text + sizeof text;
    char *digits = end;
    // Subtracting as unsigned gives the lowest long long its magnitude, which negating it as
    // signed would overflow. The loop below runs at least once, so 0 prints a digit.
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        *--digits = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0)
        *--digits = '-';
    put(View(digits, size_t(end - digits)));
}

int Output::finish() {
    flush();
    return error_;
}

void Output::flush() {
    const char *p = buffer_;
    // The first error is kept: later flushes skip the loop and drop their text, and finish() still
    // reports that error.
    while (used_ > 0 && error_ == 0) {
        ssize_t n = write(fd_, p, used_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EPIPE)
            end_by_closed_pipe();
        // A write of 0 bytes counts as EIO, since retrying it could loop forever.
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            break;
        }
        // A write may take only part of the buffer; the next turn goes on from there.
        p += n;
        used_ -= size_t(n);
    }
    used_ = 0;
}

// Takes at most 8 digits, the size of the text buffer. Digits are filled from the right and padded
// with zeros: 0x1b in 4 digits gives "001b". The result counts the prefix too.
size_t put_hex(Output &out, View prefix, int digits, unsigned value) {
    static const char kHex[] = "0123456789abcdef";
    char text[8];
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[i] = kHex[value & 0xf];
    out.put(prefix);
    out.put(View(text, size_t(digits)));
    return prefix.size() + size_t(digits);
}

size_t put_escaped(Output &out, View text, ShownWidth shown_width) {
    size_t columns = 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text.data());
    const unsigned char *end = p + text.size();
    while (p < end) {
        uint32_t cp = 0;
        size_t n = utf8_sequence(p, size_t(end - p), cp);
        // Only one byte is consumed where no sequence is recognised, so decoding resumes at the
        // very next byte.
        if (n == 0) {
            columns += put_hex(out, "\\x", 2, *p++);
            continue;
        }
        // Width 0 leads to a numeric escape unless a short one exists. Without a width function, a
        // character that does not steer the terminal counts as one column, however many bytes it
        // has.
        const int width = steers_terminal(cp) ? 0 : cp < 0x80 || !shown_width ? 1 : shown_width(cp);
        if (const char *escape = short_escape(cp)) {
            out.put(escape);
            columns += 2;
        } else if (width > 0) {
            out.put(View(reinterpret_cast<const char *>(p), n));
            columns += size_t(width);
        } else {
            columns += cp < 0x80 ? put_hex(out, "\\x", 2, cp) : cp > 0xffff ? put_hex(out, "\\U", 8, cp) : put_hex(out, "\\u", 4, cp);
        }
        p += n;
    }
    return columns;
}

void put_parts(Output &err, const Part *parts, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (parts[i].echoed)
            put_escaped(err, parts[i].text);
        else
            err.put(parts[i].text);
    }
    err.put('\n');
}

void complain_parts(View lead, const Part *parts, size_t count) {
    Output err(STDERR_FILENO, 0); // its small buffer: a message is a line
    err.put(lead);
    put_parts(err, parts, count);
    // The result is dropped, as there is no further place to report a failed message.
    err.finish();
}

// With the command "time" the hint reads "(try 'maildparse time --help')"; with none, the spaces
// and colon fall away and it names the main help.
int usage_error(View command, View problem, Part detail, View after) {
    View separator = command.empty() ? "" : ": ";
    View space = command.empty() ? "" : " ";
    complain(command, separator, problem, detail, after, " (try 'maildparse ", command, space, "--help')");
    return kExitTrouble;
}

namespace {

// Bounds the stack rows of edit_distance, which does no check itself; nearest() keeps longer words
// out.
constexpr size_t kLongestWord = 32;

// Edits from a to b, counting a swap of neighbours as one (the optimal
// string alignment distance), in three rows on the stack.
size_t edit_distance(View a, View b) {
    size_t rows[3][kLongestWord + 1] = {};
    // A swap looks two rows back, hence three rows. "prase" to "parse" costs 1: at the third
    // letters, the crossed pair "ra" and "ar" adds 1 to the 0 kept for "p".
    size_t *before = rows[0], *last = rows[1], *row = rows[2];
    for (size_t j = 0; j <= b.size(); ++j)
        last[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t best = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            best = last[j] + 1 < best ? last[j] + 1 : best;
            best = row[j - 1] + 1 < best ? row[j - 1] + 1 : best;
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1] && before[j - 2] + 1 < best)
                best = before[j - 2] + 1;
            row[j] = best;
        }
        // The rows rotate by pointer, the oldest being overwritten next. After the rotation the
        // finished row is `last`, which is why the result is read from there.
        size_t *oldest = before;
        before = last;
        last = row;
        row = oldest;
    }
    return last[b.size()];
}

} // namespace

const char *nearest(View word, const char *const *candidates, size_t count) {
    const char *found = nullptr;
    // Starting at 3 admits at most 2 edits, and among equals the first candidate wins. The
    // distance must also be below the candidate's length, or a two-letter option would match any
    // two letters.
    size_t best = 3;
    if (word.size() > kLongestWord)
        return nullptr;
    for (size_t i = 0; i < count; ++i) {
        View candidate = candidates[i];
        if (candidate.size() > kLongestWord)
            continue;
        size_t distance = edit_distance(word, candidate);
        if (distance < best && distance < candidate.size()) {
            best = distance;
            found = candidates[i];
        }
    }
    return found;
}

int unknown_word(View command, const char *what, View word, const char *const *known, size_t count) {
    // The opening quote ends `problem` and the closing one starts `after`, so the word between
    // them can be passed as echoed text. A suggestion has at most 32 characters, which fits.
    char problem[32], after[64] = "'";
    snprintf(problem, sizeof problem, "unknown %s '", what);
    if (const char *suggestion = nearest(word, known, count))
        snprintf(after, sizeof after, "'; did you mean '%s'?", suggestion);
    return usage_error(command, problem, echo(word), after);
}

// Commands return through this so that a failed write overrides even a successful status.
int finish_output(Output &out, int status) {
    if (int error = out.finish()) {
        complain("write error: ", strerror(error));
        return kExitTrouble;
    }
    return status;
}

void put_json_hex(Output &out, View text) {
    out.put('"');
    for (char c : text)
        put_hex(out, "", 2, static_cast<unsigned char>(c));
    out.put('"');
}

void put_json_hex_member(Output &out, View name, View text) {
    // The leading comma means that another member must already stand before this one in the
    // object.
    out.put(",\"");
    out.put(name);
    out.put("_hex\":");
    put_json_hex(out, text);
}

void put_json_text_member(Output &out, View lead, View name, View text) {
    out.put(lead);
    out.put('"');
    out.put(name);
    out.put("\":");
    // When put_json reports false, the exact bytes follow in a second member: for the name "uid"
    // that is "uid_hex".
    if (!put_json(out, text))
        put_json_hex_member(out, name, text);
}

void put_json_text_member(Output &out, View lead, View name, const char *text) {
    out.put(lead);
    out.put('"');
    out.put(name);
    out.put("\":");
    put_json_value_and_hex(out, name, text);
}

// The escape of one byte: \" or \\, else its code point as \u00XX.
void put_json_escape(Output &out, unsigned char byte) {
    if (byte == '"' || byte == '\\') {
        const char escape[2] = {'\\', char(byte)};
        out.put(View(escape, 2));
    } else {
        put_hex(out, "\\u", 4, byte);
    }
}

} // namespace tool
