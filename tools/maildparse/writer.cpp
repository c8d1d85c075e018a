// SPDX-License-Identifier: MIT
// The command's checked, buffered writer.
#include "writer.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace tool {
namespace {

// The reader of standard output went away: end as the other tools of a
// pipeline do, by SIGPIPE, even when it was ignored or blocked.
[[noreturn]] void end_by_closed_pipe() {
    // The default action must be back before the signal is unblocked: a SIGPIPE left pending by
    // the failed write then ends the process at once, and raise covers the case where none was
    // pending.
    signal(SIGPIPE, SIG_DFL);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipe_signal, nullptr);
    raise(SIGPIPE);
    _exit(128 + SIGPIPE);
}

} // namespace

// Starts on the inner buffer and moves to the heap only if malloc succeeds, so a failed allocation
// costs more writes but no output.
Output::Output(int fd, size_t capacity)
    : fd_(fd), error_(0), used_(0), capacity_(sizeof small_), buffer_(small_) {
    if (capacity > sizeof small_) {
        if (char *large = static_cast<char *>(malloc(capacity))) {
            buffer_ = large;
            capacity_ = capacity;
        }
    }
}

Output::~Output() {
    if (buffer_ != small_)
        free(buffer_);
}

void Output::put_in_parts(View text) {
    while (!text.empty()) {
        // flush leaves used_ at 0 even after an error, so there is room again and the loop ends.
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
    // Negated as unsigned, because the lowest long long has no positive counterpart.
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
    while (used_ > 0 && error_ == 0) {
        ssize_t n = write(fd_, p, used_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EPIPE)
            end_by_closed_pipe();
        // A write of 0 bytes sets no errno; counting it as EIO keeps the loop from spinning.
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            break;
        }
        p += n;
        used_ -= size_t(n);
    }
    // After an error this discards what was not written.
    used_ = 0;
}

} // namespace tool
