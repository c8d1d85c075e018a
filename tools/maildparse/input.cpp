// SPDX-License-Identifier: MIT
// Reading one reply, or a capture of them, into one growing buffer.
#include "input.h"

#include "messages.h"
#include "status.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tool {
namespace {

// Fills one growable block from a descriptor, within a size limit. A single reply is read through
// to the end of input; a capture is handed out reply by reply, by searching the buffered bytes for
// the separator and refilling when none is found. Positions are kept as offsets because growing
// may move the block. Reads leave the last byte of the capacity free, so a terminator fits after
// the data, and start again when a signal interrupts them.
constexpr size_t kFirstCapacity = size_t(1) << 16;

// A regular file's size, or -1 for any other input, whose size shows only
// as it is read.
long long regular_size(int fd) {
    struct stat info = {};
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? static_cast<long long>(info.st_size) : -1;
}

// A regular file's size sizes the buffer at once, so a file costs its size
// and two bytes (the probe for its end and the terminator); another input
// starts small and grows to max_size and two bytes at most.
size_t first_capacity(long long file_size, size_t max_size) {
    const size_t capacity = file_size > 0 ? size_t(file_size) + 2 : kFirstCapacity;
    return capacity > max_size + 2 ? max_size + 2 : capacity;
}

// read(), again when a signal interrupted it before any byte came.
ssize_t read_some(int fd, char *into, size_t most) {
    for (;;) {
        const ssize_t n = read(fd, into, most);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

} // namespace

size_t grown_capacity(size_t capacity, size_t max_size) {
    const size_t most = max_size + 2; // max_size is at most MAILDPARSE_LARGEST_SIZE
    return capacity < most / 2 ? capacity * 2 : most;
}

bool Buffer::reserve(size_t capacity) {
    // When realloc fails the old block stays allocated, so data_ and capacity_ change only after
    // the check.
    void *grown = realloc(data_, capacity);
    if (!grown)
        return false;
    data_ = static_cast<char *>(grown);
    capacity_ = capacity;
    return true;
}

ReadResult read_all(int fd, size_t max_size, Buffer &buffer, size_t &size) {
    const long long file_size = regular_size(fd);
    if (file_size > static_cast<long long>(max_size)) // refused before a byte is read or a buffer taken
        return ReadResult::TooLarge;
    if (!buffer.reserve(first_capacity(file_size, max_size)))
        return ReadResult::NoMemory;
    size = 0;
    for (;;) {
        if (size + 1 == buffer.capacity() && !buffer.reserve(grown_capacity(buffer.capacity(), max_size)))
            return ReadResult::NoMemory;
        const ssize_t n = read_some(fd, buffer.data() + size, buffer.capacity() - 1 - size);
        if (n < 0)
            return ReadResult::Failed;
        if (n == 0)
            break;
        size += size_t(n);
        if (size > max_size)
            return ReadResult::TooLarge;
    }
    buffer.data()[size] = '\0';
    return ReadResult::Done;
}

ReadResult CaptureReader::next(char *&reply, size_t &size, uint64_t &offset) {
    reply = nullptr;
    size = 0;
    for (;;) {
        char *found = end_ > scanned_ ? static_cast<char *>(memchr(data() + scanned_, separator_, end_ - scanned_))
                                      : nullptr;
        if (found)
            return take(found, reply, size, offset);
        // What was searched is not searched again after a refill, which keeps a long reply's cost
        // linear.
        scanned_ = end_;
        if (end_ - begin_ > max_size_)
            return ReadResult::TooLarge;
        if (eof_) {
            // A capture that ends with a separator stops here, with no empty reply after it; an
            // empty reply between separators has a non-null pointer.
            if (begin_ == end_)
                return ReadResult::Done;
            return take(data() + end_, reply, size, offset); // the last reply, with no separator
        }
        ReadResult filled = fill();
        if (filled != ReadResult::Done)
            return filled;
    }
}

ReadResult CaptureReader::take(char *end, char *&reply, size_t &size, uint64_t &offset) {
    *end = '\0'; // on the separator, or past the data where the buffer keeps room for it
    reply = data() + begin_;
    size = size_t(end - reply);
    offset = base_ + begin_;
    // Steps over a separator, but not past the end of data. In "ab", separator, "cd", the replies
    // have offsets 0 and 3, and begin_ goes to 3, then 5.
    begin_ = scanned_ = size_t(end - data()) + (end < data() + end_ ? 1 : 0);
    return size > max_size_ ? ReadResult::TooLarge : ReadResult::Done;
}

// The bytes of a reply not yet complete move to the buffer's start once,
// before the next read.
ReadResult CaptureReader::fill() {
    if (begin_ > 0) {
        memmove(data(), data() + begin_, end_ - begin_);
        base_ += begin_;
        end_ -= begin_;
        scanned_ -= begin_;
        begin_ = 0;
    }
    if (end_ + 1 >= buffer_.capacity() &&
        !buffer_.reserve(buffer_.capacity() ? grown_capacity(buffer_.capacity(), max_size_) : kFirstCapacity))
        return ReadResult::NoMemory;
    const ssize_t n = read_some(fd_, data() + end_, buffer_.capacity() - 1 - end_);
    if (n < 0)
        return ReadResult::Failed;
    eof_ = n == 0;
    end_ += size_t(n);
    return ReadResult::Done;
}

Input::Input(const char *path)
    : path_(path), standard_(strcmp(path, "-") == 0), fd_(standard_ ? STDIN_FILENO : open(path, O_RDONLY | O_CLOEXEC)),
      open_errno_(fd_ < 0 ? errno : 0) {}

Input::~Input() {
    if (fd_ >= 0 && !standard_)
        close(fd_);
}

void complain_about_read(const Input &input, long reply, ReadResult result, size_t max_size, int read_errno) {
    char why[96];
    int length = 0;
    // Number 0 means the input is no capture, so the message names no reply.
    if (reply)
        length = snprintf(why, sizeof why, "reply %ld", reply);
    switch (result) {
    case ReadResult::Done:
        return;
    case ReadResult::NoMemory:
        complain("out of memory");
        return;
    case ReadResult::TooLarge:
        snprintf(why + length, sizeof why - size_t(length), "%slarger than --max-size (%zu bytes)", reply ? " " : "",
                 max_size);
        break;
    case ReadResult::Failed:
        snprintf(why + length, sizeof why - size_t(length), "%s%s", reply ? ": " : "", strerror(read_errno));
        break;
    }
    if (input.standard())
        complain("cannot read (standard input): ", why);
    else
        complain("cannot read '", echo(input.path()), "': ", why);
}

} // namespace tool
