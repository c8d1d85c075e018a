// SPDX-License-Identifier: MIT
// The command's checked, buffered writer.
#ifndef MAILDPARSE_TOOL_WRITER_H
#define MAILDPARSE_TOOL_WRITER_H

#include "text_view.h"

#include <stddef.h>
#include <string.h>

namespace tool {

using text::View;

// Buffered writer on a descriptor. The first failed write is remembered and
// later output is dropped, so the caller checks once, at the end. A large
// buffer comes from malloc, not the stack, which may be a few KiB on a
// target; without memory the small one inside serves.
class Output {
  public:
    static constexpr size_t kLargeBuffer = size_t(1) << 16;

    // cppcheck-suppress uninitMemberVar ; only the first used_ bytes of a buffer are ever read
    explicit Output(int fd, size_t capacity = kLargeBuffer);
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    ~Output();

    // Most texts fit in what is left of the buffer: one copy, inline.
    void put(View text) {
        if (text.size() <= capacity_ - used_) {
            memcpy(buffer_ + used_, text.data(), text.size());
            used_ += text.size();
            return;
        }
        put_in_parts(text);
    }
    void put(const char *text) { put(View(text)); }
    void put(char c) { put(View(&c, 1)); }
    // What snprintf wrote into a buffer of `size` bytes, given its result:
    // a truncated text is written as far as it was stored.
    void put_printed(const char *text, size_t size, int length) {
        const size_t stored = length <= 0 ? 0 : size_t(length) < size ? size_t(length) : size - 1;
        put(View(text, stored));
    }
    // A decimal number, without printf.
    void number(long long value);
    // Flushes; 0 when every write succeeded, else the first errno.
    int finish();

  private:
    void put_in_parts(View text);
    void flush();

    int fd_;
    int error_;
    size_t used_;
    size_t capacity_;
    char *buffer_;
    char small_[1024]; // a message's line, or the output when memory ran out
};

} // namespace tool

#endif
