// SPDX-License-Identifier: MIT
// What the library, the command and the explanation take from the C++
// library, written again in C++11 on C headers only, so that any compiler
// with any C library (glibc, musl, uClibc-ng) builds them without libstdc++.
#ifndef MAILDPARSE_TEXT_VIEW_H
#define MAILDPARSE_TEXT_VIEW_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace text {

// Bytes that the view does not own: the part of std::string_view used here.
class View {
  public:
    static const size_t npos = ~size_t(0);

    // Never null: memcpy and memcmp may not be given null, even for 0 bytes.
    constexpr View() : data_(""), size_(0) {}
    constexpr View(const char *data, size_t size) : data_(data), size_(size) {}
    // A terminated text, as string_view takes one.
    View(const char *text) : data_(text), size_(strlen(text)) {} // NOLINT(google-explicit-constructor)

    constexpr const char *data() const { return data_; }
    constexpr size_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }
    constexpr char operator[](size_t i) const { return data_[i]; }
    constexpr const char *begin() const { return data_; }
    constexpr const char *end() const { return data_ + size_; }
    char back() const { return data_[size_ - 1]; }

    void remove_prefix(size_t n) {
        data_ += n;
        size_ -= n;
    }
    void remove_suffix(size_t n) { size_ -= n; }

    // The first `c` at or after `from`, or npos.
    size_t find(char c, size_t from = 0) const {
        if (from >= size_)
            return npos;
        const void *at = memchr(data_ + from, c, size_ - from);
        return at ? size_t(static_cast<const char *>(at) - data_) : npos;
    }
    // The first `needle` at or after `from`, or npos.
    size_t find(View needle, size_t from = 0) const {
        if (needle.size_ == 0)
            return from <= size_ ? from : npos;
        for (size_t at = find(needle[0], from); at != npos && size_ - at >= needle.size_; at = find(needle[0], at + 1))
            if (memcmp(data_ + at, needle.data_, needle.size_) == 0)
                return at;
        return npos;
    }

  private:
    const char *data_;
    size_t size_;
};

inline bool operator==(View a, View b) { return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size()) == 0); }
inline bool operator!=(View a, View b) { return !(a == b); }

// string_view::substr, with `from` clamped to the end instead of a throw.
inline View part(View text, size_t from, size_t count = View::npos) {
    if (from > text.size())
        from = text.size();
    const size_t left = text.size() - from;
    return View(text.data() + from, count < left ? count : left);
}

// string_view::starts_with.
inline bool begins_with(View text, View prefix) {
    return text.size() >= prefix.size() && part(text, 0, prefix.size()) == prefix;
}

// std::make_unsigned and std::numeric_limits, for the two widths read here.
template <typename Int> struct Integer;
template <> struct Integer<int32_t> {
    typedef uint32_t Unsigned;
    static constexpr int32_t max() { return INT32_MAX; }
    static constexpr int32_t min() { return INT32_MIN; }
};
template <> struct Integer<int64_t> {
    typedef uint64_t Unsigned;
    static constexpr int64_t max() { return INT64_MAX; }
    static constexpr int64_t min() { return INT64_MIN; }
};

} // namespace text

#endif
