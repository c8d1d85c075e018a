// SPDX-License-Identifier: MIT
// Realistic daemon replies of a chosen size, for benchmarks and profiling.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// An overview reply with `mails` mails of realistic field sizes.
std::string overview_reply(size_t mails);

// A body reply whose body has `bytes` bytes of mail-like text.
std::string body_reply(size_t bytes);

} // namespace bench
