// SPDX-License-Identifier: MIT
// The command's input: one reply read whole, or a capture of replies read
// as a stream, in one malloc block that grows to the largest reply.
#ifndef MAILDPARSE_TOOL_INPUT_H
#define MAILDPARSE_TOOL_INPUT_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

namespace tool {

// The replies' storage: one malloc block, released on every path.
class Buffer {
  public:
    Buffer() : data_(nullptr), capacity_(0) {}
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    ~Buffer() { free(data_); }

    char *data() const { return data_; }
    bool reserve(size_t capacity);
    size_t capacity() const { return capacity_; }

  private:
    char *data_;
    size_t capacity_;
};

enum class ReadResult { Done, Failed, TooLarge, NoMemory };

// The next capacity for a buffer that is full, by doubling, but never more
// than a reply of max_size, the probe for its end and a terminator need;
// the doubling never wraps, as it would from 2 GiB on a 32-bit target.
size_t grown_capacity(size_t capacity, size_t max_size);

// Reads fd to its end into buffer, NUL-terminated, refusing more than
// max_size bytes.
ReadResult read_all(int fd, size_t max_size, Buffer &buffer, size_t &size);

// A capture: replies separated by one byte, read as a stream. The buffer
// holds the reply being read and what follows it, so it grows to the
// largest reply (and one read), not to the capture.
class CaptureReader {
  public:
    CaptureReader(int fd, char separator, size_t max_size)
        : fd_(fd), separator_(separator), max_size_(max_size), begin_(0), scanned_(0), end_(0), base_(0),
          eof_(false) {}

    // The next reply, terminated in place, with its offset in the capture;
    // valid until the next call. Done with size 0 and no reply at the end.
    ReadResult next(char *&reply, size_t &size, uint64_t &offset);

  private:
    char *data() const { return buffer_.data(); }
    ReadResult take(char *end, char *&reply, size_t &size, uint64_t &offset);
    ReadResult fill();

    int fd_;
    char separator_;
    size_t max_size_;
    Buffer buffer_;
    size_t begin_;   // the first byte of the next reply
    size_t scanned_; // where the search for its separator goes on
    size_t end_;     // the bytes read into the buffer
    uint64_t base_;  // the capture offset of the buffer's first byte
    bool eof_;
};

// An input named by path ("-": standard input), open until destroyed.
class Input {
  public:
    explicit Input(const char *path);
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;
    ~Input();

    int fd() const { return fd_; }
    const char *path() const { return path_; }
    bool standard() const { return standard_; }
    // The input as messages name it: its path, or "(standard input)", as grep names it.
    const char *name() const { return standard_ ? "(standard input)" : path_; }
    int open_errno() const { return open_errno_; }

  private:
    const char *path_;
    bool standard_;
    int fd_;
    int open_errno_;
};

// Says why a read failed, naming the input and, in a capture, the reply.
void complain_about_read(const Input &input, long reply, ReadResult result, size_t max_size, int read_errno);

} // namespace tool

#endif
