// SPDX-License-Identifier: MIT
// The platform's split of an empty piece between separators, asked of the library.
#ifndef MAILDPARSE_EXPLAIN_PROBE_H
#define MAILDPARSE_EXPLAIN_PROBE_H

#include "explain.h"

namespace explain {

// The platform's choice, learned from the library itself: a parse of a reply
// whose head and account hold an empty piece between separators, which only
// a dropping platform understands. Memory exhausted reads as keeping.
Splitting probe_splitting();

} // namespace explain

#endif
