// SPDX-License-Identifier: MIT
// The least that this API forces on any implementation for a reply, with
// the same allocator: one pass over the bytes, and the owned blocks that
// the record must hold. The benchmarks measure the parsers against it.
#pragma once

#include "maildparse.h"

#include <cstddef>

namespace bench {

// One pass; per mail the uid, from and subject copied into fresh blocks
// and one entry block, linked at a tail; the account's two texts.
void floor_overview(const char *reply, size_t size, maild_polled_acc_content *content);

// One pass to the body, and one copy of it.
void floor_body(const char *reply, maild_polled_acc_content *content);

} // namespace bench
